// A store knows its schema version and is ours: a store made before versions were
// kept is brought up to date with every record as it was; a newer store, another
// program's database and anything that is no database are refused and left as they were.
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <sstream>

#include "collect/run_history.h"
#include "collect/store_reader.h"
#include "collect/store_schema.h"
#include "tests/collect/store_fixture.h"

namespace rivo::testkit {
namespace {

using collect::Layout;

// The tables as the release before schema versions made them, written out by hand
// (not from the program's own table) so the upgrade is tested against what users have.
std::string TodaysTables(StoreKind kind) {
  const bool sqlite = kind == StoreKind::kSqlite;
  return std::string("CREATE TABLE records (\n  seq ") + (sqlite ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY") +
         ",\n  line TEXT NOT NULL, machine INTEGER NOT NULL, position INTEGER NOT NULL, layout TEXT NOT NULL,\n"
         "  record_text TEXT NOT NULL, record_key TEXT NOT NULL, leading_number INTEGER NOT NULL,\n"
         "  recorded_at TEXT NOT NULL, date_valid " +
         (sqlite ? "INTEGER" : "SMALLINT") + " NOT NULL, card " + (sqlite ? "INTEGER" : "BIGINT") +
         " NOT NULL,\n  amount_hundredths " + (sqlite ? "INTEGER" : "BIGINT") + " NOT NULL, charger_byte " +
         (sqlite ? "INTEGER" : "SMALLINT") + ", record_byte " + (sqlite ? "INTEGER" : "SMALLINT") +
         " NOT NULL,\n  collected_at TEXT NOT NULL, collector TEXT NOT NULL,\n"
         "  UNIQUE (line, machine, record_key)\n);\n"
         "CREATE INDEX records_card ON records (card);\n"
         "CREATE INDEX records_recorded_at ON records (recorded_at);\n"
         "CREATE TABLE positions (line TEXT NOT NULL, machine INTEGER NOT NULL, position INTEGER NOT NULL,\n"
         "  record_key TEXT NOT NULL, PRIMARY KEY (line, machine, position));\n"
         "CREATE TABLE sync_marks (name TEXT PRIMARY KEY, at TEXT NOT NULL);\n"
         "INSERT INTO records (line, machine, position, layout, record_text, record_key, leading_number, recorded_at,\n"
         "  date_valid, card, amount_hundredths, charger_byte, record_byte, collected_at, collector) VALUES\n"
         "  ('A, east', 1, 1, 'standard', '1|2026-12-01 08:00:00|00123456|12.34|0', "
         "'1|2026-12-01 08:00:00|00123456|12.34', 1, '2026-12-01 08:00:00', 1, 123456, 1234, NULL, 0, "
         "'2026-12-10T09:00:00Z', 'pc-1'),\n"
         "  ('A, east', 1, 2, 'standard', '2|11-13-40 25:0:0|00000007|0.05|1', '2|11-13-40 25:0:0|00000007|0.05', 2, "
         "'11-13-40 25:0:0', 0, 7, 5, NULL, 1, '2026-12-10T09:00:01Z', 'pc-1'),\n"
         "  ('B', 3, 9, 'charger', '65535|2029-02-28 23:59:59|16777215|200|167772.15|1', "
         "'65535|2029-02-28 23:59:59|16777215|200|167772.15', 65535, '2029-02-28 23:59:59', 1, 16777215, 16777215, "
         "200, 1, '2026-12-11T10:00:00Z', 'pc-2');\n"
         "INSERT INTO positions VALUES ('A, east', 1, 1, '1|2026-12-01 08:00:00|00123456|12.34'),\n"
         "  ('A, east', 1, 2, '2|11-13-40 25:0:0|00000007|0.05');\n";
}

// What the fixture holds, as the program reads records back.
std::vector<collect::StoredRecord> TodaysRecords() {
  std::vector<collect::StoredRecord> out = {
      Stored("A, east", 1, 1, "1|2026-12-01 08:00:00|00123456|12.34|0"),
      Stored("A, east", 1, 2, "2|11-13-40 25:0:0|00000007|0.05|1"),
      Stored("B", 3, 9, "65535|2029-02-28 23:59:59|16777215|200|167772.15|1", Layout::kCharger),
  };
  out[0].collected_at = "2026-12-10T09:00:00Z";
  out[1].collected_at = "2026-12-10T09:00:01Z";
  out[2].collected_at = "2026-12-11T10:00:00Z";
  out[0].collector = out[1].collector = "pc-1";
  out[2].collector = "pc-2";
  return out;
}

void ExpectSame(const collect::StoredRecord& a, const collect::StoredRecord& b) {
  EXPECT_EQ(a.line, b.line);
  EXPECT_EQ(a.machine, b.machine);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.layout, b.layout);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.fields.leading, b.fields.leading);
  EXPECT_EQ(a.fields.date_time, b.fields.date_time);
  EXPECT_EQ(a.fields.date_valid, b.fields.date_valid);
  EXPECT_EQ(a.fields.card, b.fields.card);
  EXPECT_EQ(a.fields.amount, b.fields.amount);
  EXPECT_EQ(a.fields.charger, b.fields.charger);
  EXPECT_EQ(a.fields.record_byte, b.fields.record_byte);
  EXPECT_EQ(a.collected_at, b.collected_at);
  EXPECT_EQ(a.collector, b.collector);
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Schema : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    fresh = std::make_unique<FreshStore>(GetParam());
    if (fresh->Location().empty())
      GTEST_SKIP() << "no PostgreSQL server here (the suite runs these under pg_virtualenv)";
  }
  std::string Value(const std::string& query) { return RawValue(*fresh, query); }
  std::string Version() {
    return Value(GetParam() == StoreKind::kSqlite ? "PRAGMA user_version" : "SELECT version FROM rivo_schema");
  }
  std::unique_ptr<FreshStore> fresh;
};

TEST_P(Schema, AStoreOfTheReleaseBeforeVersionsIsUpgradedWithEveryRecordAsItWas) {
  RawSql(*fresh, TodaysTables(GetParam()));
  EXPECT_EQ(collect::OpenStoreReader(fresh->Location())->SchemaVersion(), 0) << "readable as it is, unchanged";

  auto store = fresh->Open();
  EXPECT_EQ(Version(), std::to_string(collect::schema::kVersion));
  if (GetParam() == StoreKind::kSqlite) {
    EXPECT_EQ(Value("PRAGMA application_id"), std::to_string(collect::schema::kApplicationId));
  }
  const auto expected = TodaysRecords();
  const auto all = All(*store);
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < all.size(); ++i) ExpectSame(all[i], expected[i]);
  EXPECT_EQ(store->Positions("A, east", 1).size(), 2u) << "the positions are kept: a resumed run reads nothing again";
  // The old records are still the natural key's: the same record is not stored again.
  EXPECT_EQ(store->Commit({Stored("A, east", 1, 1, "1|2026-12-01 08:00:00|00123456|12.34|1")}), 0);
  // The run history is there.
  auto history = collect::OpenRunHistory(fresh->Location());
  const int64_t run = history->Begin("site.toml");
  history->End(run, {}, 0);
  auto reader = collect::OpenStoreReader(fresh->Location());
  ASSERT_EQ(collect::ReadRuns(*reader, 5).size(), 1u);

  // Opening it again changes nothing.
  store.reset();
  store = fresh->Open();
  EXPECT_EQ(All(*store).size(), expected.size());
}

TEST_P(Schema, AStoreOfANewerReleaseIsRefusedAndLeftAsItWas) {
  fresh->Open()->Commit({Stored("A", 1, 1, SampleText(1))});
  RawSql(*fresh, GetParam() == StoreKind::kSqlite ? "PRAGMA user_version = 99" : "UPDATE rivo_schema SET version = 99");
  const std::string before = GetParam() == StoreKind::kSqlite ? Bytes(fresh->Location()) : "";
  for (bool reader : {false, true}) {
    try {
      reader ? static_cast<void>(collect::OpenStoreReader(fresh->Location())) : static_cast<void>(fresh->Open());
      ADD_FAILURE() << "a store of version 99 was opened";
    } catch (const collect::StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("made by a newer rivo (schema version 99"), std::string::npos) << e.what();
    }
  }
  if (GetParam() == StoreKind::kSqlite) {
    EXPECT_EQ(Bytes(fresh->Location()), before);
  }
  EXPECT_EQ(Version(), "99");
  EXPECT_EQ(Value("SELECT count(*) FROM records"), "1");
}

TEST_P(Schema, TwoCollectorsOpeningAnOldStoreTogetherUpgradeItOnce) {
  RawSql(*fresh, TodaysTables(GetParam()));
  std::vector<std::thread> openers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 4; ++i) {
    openers.emplace_back([&] {
      try {
        fresh->Open();
      } catch (const collect::StoreError& e) {
        ++failed;
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (auto& t : openers) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(All(*fresh->Open()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Both, Schema, ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres), StoreKindName);

TEST(SqliteStoreFile, AFileThatIsNotOursIsRefusedAndLeftAsItWas) {
  FreshStore fresh(StoreKind::kSqlite);
  struct Case {
    const char* name;
    std::string sql;  // makes the file; "" for a text file
    const char* says;
  } cases[] = {
      {"another program's tables", "CREATE TABLE customers (id INTEGER); INSERT INTO customers VALUES (1);",
       "holds other tables (customers)"},
      {"our tables beside another's",
       "CREATE TABLE records (x); CREATE TABLE positions (y); CREATE TABLE invoices (z);",
       "holds other tables (invoices, positions, records)"},
      {"marked as another program's", "PRAGMA application_id = 42; CREATE TABLE records (x);",
       "marked as another program's database"},
      {"our names, other columns", "CREATE TABLE records (x); CREATE TABLE positions (y);", "not a rivo store"},
      {"not a database", "", "not a database"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(fresh.Location());
    if (std::string(c.sql).empty()) {
      std::ofstream(fresh.Location()) << "line,machine\nA,1\n";
    } else {
      RawSql(fresh, c.sql);
    }
    const std::string before = Bytes(fresh.Location());
    for (bool reader : {false, true}) {
      try {
        reader ? static_cast<void>(collect::OpenStoreReader(fresh.Location())) : static_cast<void>(fresh.Open());
        ADD_FAILURE() << c.name << " was opened";
      } catch (const collect::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
      }
    }
    EXPECT_EQ(Bytes(fresh.Location()), before) << c.name;
    EXPECT_FALSE(std::filesystem::exists(fresh.Location() + "-wal")) << c.name;
  }
}

}  // namespace
}  // namespace rivo::testkit
