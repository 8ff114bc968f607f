// The console over HTTP against real stores: its pages and API answer from the store;
// every value shown is escaped; wrong parameters are refused before the store sees
// them; only the fixed set of static files is served; requests and pages are
// bounded; downloads are `rivo records` byte for byte; the browser's language picks
// the labels.
#include "serve/console_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "collect/record_export.h"
#include "collect/store_reader.h"
#include "serve/html.h"
#include "serve/labels.h"
#include "serve/view_request.h"
#include "tests/collect/store_fixture.h"
#include "tests/serve/console_fixture.h"

namespace rivo::testkit {
namespace {

// Each run fills a store with 120 records on a line whose name is markup with quotes and an
// ampersand, plus one record on line B machine 3. It then starts a console on that store.
class ConsoleOverHttp : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::kPostgres && store_.Location().empty()) GTEST_SKIP() << "no PostgreSQL server";
    auto writer = store_.Open();
    std::vector<collect::StoredRecord> batch;
    // n % 2 puts odd n on machine 2 and even n on machine 1, and (n + 1) / 2 gives each machine
    // positions 1 to 60. For example, n = 1 goes to machine 2, position 1, and n = 2 to machine 1,
    // position 1.
    for (int n = 1; n <= 120; ++n) batch.push_back(Stored(kHostileLine, 1 + n % 2, (n + 1) / 2, SampleText(n)));
    writer->Commit(batch);
    writer->Commit({Stored("B", 3, 1, SampleText(500))});
    serve::ServeOptions options;
    options.store = store_.Location();
    console_.Start(options);
  }

  static constexpr const char* kHostileLine = "<script>alert('x')</script>&\"";
  FreshStore store_{GetParam()};
  RunningConsole console_;
};

TEST_P(ConsoleOverHttp, PagesAndApiAnswerFromTheStoreWithEveryValueEscaped) {
  httplib::Client client = console_.Client();
  const auto overview = client.Get("/");
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->status, 200);
  // 121 is the 120 records plus the one on line B.
  EXPECT_NE(overview->body.find("id=\"total-records\">121<"), std::string::npos);
  EXPECT_EQ(overview->body.find("<script>alert"), std::string::npos) << "a line name reached the page as markup";
  // Each of < > ' & " comes out as its HTML entity.
  EXPECT_NE(overview->body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"), std::string::npos);
  // The policy header lets scripts load only from the console's own origin.
  EXPECT_NE(overview->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);

  // The line name is percent-encoded so it arrives as data in the query; size=7 asks for seven
  // rows.
  const std::string machine = "/machine?line=" + serve::UrlEncode(kHostileLine) + "&machine=1&size=7";
  const auto page = client.Get(machine);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body.find("<script>alert"), std::string::npos);
  // Eight rows: one heading and seven records. The "older" link is there because each machine has
  // 60 records, more than 7.
  EXPECT_EQ(CountOf(page->body, "<tr>"), 1 + 7) << "the heading and a page of 7 records";
  EXPECT_NE(page->body.find("id=\"older\""), std::string::npos);

  const auto api = client.Get("/api/overview");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->get_header_value("Content-Type"), "application/json");
  const auto json = nlohmann::json::parse(api->body);
  EXPECT_EQ(json["records"], 121);
  // The JSON answer carries the name unchanged; JSON's own escaping applies there, not HTML's.
  EXPECT_EQ(json["lines"][0]["name"], kHostileLine) << "the API gives the name as it is; JSON escapes it";

  const auto card = client.Get("/api/card?card=100500");
  ASSERT_TRUE(card);
  EXPECT_EQ(nlohmann::json::parse(card->body)["records"], 1);
  for (const char* path : {"/runs", "/card?card=100001", "/api/daily?line=B&machine=3", "/api/records?size=2"}) {
    const auto r = client.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
  }
}

TEST_P(ConsoleOverHttp, WrongParametersAreRefusedAndNeverReachTheStore) {
  httplib::Client client = console_.Client();
  // One byte longer than the longest line name accepted.
  const std::string long_name(serve::kMaxNameBytes + 1, 'x');
  // Each path breaks one rule: a machine outside 1 to 255, text where a number goes, no machine at
  // all, a card out of range (16777216 is 2^24), a bad month or a trailing quote in a date, a page
  // size outside 1 to 500, a negative or exponent cursor, or a card page without a card.
  const char* refused[] = {
      "/machine?line=B&machine=0",
      "/machine?line=B&machine=256",
      "/machine?line=B&machine=3%20OR%201%3D1",
      "/machine?line=B",
      "/api/records?card=-1",
      "/api/records?card=1%20OR%201%3D1",
      "/api/records?card=16777216",
      "/api/records?from=2026-13",
      "/api/records?to=2026-12-01'--",
      "/api/records?size=0",
      "/api/records?size=501",
      "/api/records?before=-5",
      "/api/records?before=1e3",
      "/download/records.csv?machine=x",
      "/card",
  };
  for (const char* path : refused) {
    const auto r = client.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 400) << path;
  }
  // Sent on its own because this name is built at run time.
  const auto r = client.Get("/api/records?line=" + long_name);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  const auto page = client.Get("/api/records?size=500");
  ASSERT_TRUE(page);
  // size=500 is the largest page accepted, and all 121 records fit in it.
  EXPECT_EQ(nlohmann::json::parse(page->body)["records"].size(), 121u) << "the largest page is served";
}

TEST_P(ConsoleOverHttp, OnlyTheFixedStaticFilesAreServed) {
  httplib::Client client = console_.Client();
  // The served chart script must match the file at RIVO_CHARTJS_PATH byte for byte.
  std::ifstream chart(RIVO_CHARTJS_PATH, std::ios::binary);
  std::stringstream chart_bytes;
  chart_bytes << chart.rdbuf();
  const auto served = client.Get("/static/chart.min.js");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, chart_bytes.str());
  for (const char* path : {"/static/console.js", "/static/console.css", "/favicon.svg"}) {
    const auto r = client.Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << path;
  }
  // Each path tries to climb out of the static folder, names a near miss of a served file, or
  // points at a system file by its full path. All of them get 404, and none shows a line of
  // /etc/passwd.
  for (const char* path :
       {"/static/../CMakeLists.txt", "/static/%2e%2e/%2e%2e/etc/passwd", "/static/console.js/", "/static/chart.min.jsx",
        "/static/", "/etc/passwd", "/static/..%2fserve%2fpages.cpp", "/usr/share/javascript/chart.js/chart.min.js"}) {
    const auto r = client.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body.find("root:"), std::string::npos);
  }
}

TEST_P(ConsoleOverHttp, RequestsAreBounded) {
  httplib::Client client = console_.Client();
  // A body one byte over kMaxBodyBytes is refused with 413.
  const auto big = client.Post("/login", std::string(serve::kMaxBodyBytes + 1, 'a'), "application/octet-stream");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  // A line name of 9000 bytes makes the URI too long, and it is refused with 414.
  const auto long_uri = client.Get("/api/records?line=" + std::string(9000, 'x'));
  ASSERT_TRUE(long_uri);
  EXPECT_EQ(long_uri->status, 414);
  // A normal request afterwards still gets 200, so the oversized requests did not stop the
  // console.
  const auto after = client.Get("/api/overview");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200) << "the console still answers";
}

TEST_P(ConsoleOverHttp, DownloadsAreTheRecordsCommandsOutputForTheSameFilter) {
  httplib::Client client = console_.Client();
  auto reader = collect::OpenStoreReader(store_.Location());
  struct Case {
    const char* query;
    collect::RecordFilter filter;
  };
  collect::RecordFilter machine_two;
  machine_two.machine = 2;
  collect::RecordFilter card_and_dates;
  card_and_dates.card = 100007;
  card_and_dates.from = "2026-12-01";
  card_and_dates.to = "2026-12-31";
  // Three filters: none, machine 2 only, and one card within December. Each is run in both CSV and
  // JSON Lines.
  const Case cases[] = {
      {"", {}}, {"?machine=2", machine_two}, {"?card=100007&from=2026-12-01&to=2026-12-31", card_and_dates}};
  for (const Case& c : cases) {
    for (const auto format : {collect::ExportFormat::kCsv, collect::ExportFormat::kJsonLines}) {
      std::ostringstream expected;
      // The expected bytes come from ExportRecords with the same filter on a separate reader, so
      // the download must match that export exactly.
      collect::ExportRecords(*reader, c.filter, format, expected);
      const std::string path =
          std::string(format == collect::ExportFormat::kCsv ? "/download/records.csv" : "/download/records.jsonl") +
          c.query;
      const auto r = client.Get(path);
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, 200) << path;
      EXPECT_EQ(r->body, expected.str()) << path;
      // The attachment disposition has the browser save the file instead of showing it.
      EXPECT_NE(r->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
    }
  }
}

TEST_P(ConsoleOverHttp, TheBrowsersLanguagePicksTheLabels) {
  httplib::Client client = console_.Client();
  const struct {
    const char* accept;
    const char* title;
  } cases[] = {{"zh-CN,zh;q=0.9,en;q=0.8", "总览"}, {"en-US,en;q=0.9,zh;q=0.5", "Overview"}, {"", "Overview"}};
  for (const auto& c : cases) {
    const auto r = client.Get("/", {{"Accept-Language", c.accept}});
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos) << c.accept;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, ConsoleOverHttp, ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres),
                         StoreKindName);

// Quality values decide between English and Chinese, and other languages are passed over.
// "en;q=0.5,zh;q=0.7" picks Chinese because 0.7 beats 0.5. "fr-FR,en;q=0.3,zh;q=0.2" skips French
// and picks English, 0.3 over 0.2. With neither language present the answer is English.
TEST(Languages, TheMostPreferredOfEnglishAndChineseWins) {
  const struct {
    const char* header;
    serve::Language expected;
  } cases[] = {
      {"zh-CN,zh;q=0.9,en;q=0.8", serve::Language::kChinese},
      {"zh-TW", serve::Language::kChinese},
      {"en;q=0.5,zh;q=0.7", serve::Language::kChinese},
      {"fr-FR,en;q=0.3,zh;q=0.2", serve::Language::kEnglish},
      {"de, fr", serve::Language::kEnglish},
      {"", serve::Language::kEnglish},
  };
  for (const auto& c : cases) EXPECT_EQ(serve::PickLanguage(c.header), c.expected) << c.header;
}

}  // namespace
}  // namespace rivo::testkit
