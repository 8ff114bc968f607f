// Both stores keep the same promises: a record is stored once whoever stores it and
// however often, positions can be remembered and forgotten, and export streams
// exactly what the filter lets through.
#include <nlohmann/json.hpp>

#include <sstream>
#include <thread>

#include "collect/record_export.h"
#include "tests/collect/store_fixture.h"

namespace rivo::testkit {
namespace {

using collect::Layout;

class Store : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    fresh = std::make_unique<FreshStore>(GetParam());
    if (fresh->Location().empty())
      GTEST_SKIP() << "no PostgreSQL server here (the suite runs these under pg_virtualenv)";
    store = fresh->Open();
  }
  std::unique_ptr<FreshStore> fresh;
  std::unique_ptr<collect::RecordStore> store;
};

TEST_P(Store, ARecordIsStoredOnceWhateverItsReadOutFlagSays) {
  EXPECT_EQ(store->Commit({Stored("A", 1, 1, SampleText(1))}), 1);
  EXPECT_EQ(store->Commit({Stored("A", 1, 1, SampleText(1))}), 0);
  EXPECT_EQ(store->Commit({Stored("A", 1, 1, SampleText(1, 1))}), 0) << "a second read-out sets the flag; same record";
  EXPECT_EQ(store->Commit({Stored("B", 1, 1, SampleText(1))}), 1) << "another line's machine 1 is another machine";
  EXPECT_EQ(store->Commit({Stored("A", 2, 1, SampleText(1))}), 1);
  const auto all = All(*store);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text, SampleText(1)) << "the first text stays as it was read";
}

TEST_P(Store, TheRecordComesBackExactlyAsStored) {
  const std::string charger = "65535|2029-02-28 23:59:59|16777215|200|167772.15|1";
  const std::string odd_date = "7|11-13-40 25:0:0|00000007|0.05|0";
  store->Commit({Stored("A, east", 3, 9, charger, Layout::kCharger), Stored("A, east", 4, 2, odd_date)});
  const auto all = All(*store);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, charger);
  EXPECT_EQ(all[0].line, "A, east");
  EXPECT_EQ(all[0].machine, 3);
  EXPECT_EQ(all[0].position, 9);
  EXPECT_EQ(all[0].layout, Layout::kCharger);
  EXPECT_EQ(all[0].fields.amount, 16777215);
  EXPECT_EQ(all[0].fields.charger, 200);
  EXPECT_EQ(all[0].fields.card, 16777215);
  EXPECT_TRUE(all[0].fields.date_valid);
  EXPECT_EQ(all[0].collector, "test");
  EXPECT_EQ(all[1].text, odd_date);
  EXPECT_FALSE(all[1].fields.date_valid);
  EXPECT_FALSE(all[1].fields.charger.has_value());
}

TEST_P(Store, PositionsAreRememberedUntilForgotten) {
  store->Commit({Stored("A", 1, 1, SampleText(1)), Stored("A", 1, 2, SampleText(2)), Stored("A", 2, 1, SampleText(3))});
  const auto positions = store->Positions("A", 1);
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions.at(2), collect::RecordKey(SampleText(2)));
  // The machine was cleared and position 1 now holds another record.
  store->ForgetPositions("A", 1);
  EXPECT_TRUE(store->Positions("A", 1).empty());
  EXPECT_EQ(store->Positions("A", 2).size(), 1u);
  store->Commit({Stored("A", 1, 1, SampleText(4))});
  EXPECT_EQ(store->Positions("A", 1).at(1), collect::RecordKey(SampleText(4)));
  EXPECT_EQ(All(*store).size(), 4u) << "forgetting positions keeps every record";
}

TEST_P(Store, TwoCollectorsStoringTheSameRecordsAtOnceStoreEachOnce) {
  constexpr int kRecords = 150;
  std::atomic<int> added{0};
  auto collector = [&](bool backwards) {
    auto own = fresh->Open();  // a connection of its own, as each collector PC has
    for (int i = 0; i < kRecords; ++i) {
      const int n = backwards ? kRecords - i : i + 1;
      added += own->Commit({Stored("A", 1, n, SampleText(n))});
    }
  };
  std::thread a(collector, false), b(collector, true);
  a.join();
  b.join();
  EXPECT_EQ(added.load(), kRecords);
  EXPECT_EQ(All(*store).size(), static_cast<std::size_t>(kRecords));
}

struct FilterCase {
  const char* name;
  collect::RecordFilter filter;
  std::vector<int> positions;
};

TEST_P(Store, ExportLetsThroughWhatTheFilterSays) {
  store->Commit({Stored("A", 1, 1, "1|2026-12-01 00:00:00|00000042|1.00|0"),
                 Stored("A", 1, 2, "2|2026-12-01 23:59:59|00000043|1.00|0"),
                 Stored("A", 2, 3, "3|2026-12-02 00:00:00|00000042|1.00|0"),
                 Stored("B", 1, 4, "4|2026-11-30 23:59:59|00000042|1.00|0"),
                 Stored("B", 1, 5, "5|26-13-1 0:0:0|00000042|1.00|0")});
  const std::vector<FilterCase> cases = {
      {"everything", {}, {1, 2, 3, 4, 5}},
      {"line", {"B", {}, {}, {}, {}}, {4, 5}},
      {"machine", {{}, 1, {}, {}, {}}, {1, 2, 4, 5}},
      {"line and machine", {"A", 2, {}, {}, {}}, {3}},
      {"card", {{}, {}, 42, {}, {}}, {1, 3, 4, 5}},
      {"one whole day", {{}, {}, {}, "2026-12-01", "2026-12-01"}, {1, 2}},
      {"from a moment", {{}, {}, {}, "2026-12-01 23:59:59", {}}, {2, 3}},
      {"until a moment", {{}, {}, {}, {}, "2026-12-01 00:00:00"}, {1, 4}},
      {"nothing", {"C", {}, {}, {}, {}}, {}},
  };
  for (const FilterCase& c : cases) {
    std::vector<int> got;
    for (const auto& r : All(*store, c.filter)) got.push_back(r.position);
    EXPECT_EQ(got, c.positions) << c.name;
  }
}

TEST_P(Store, CsvAndJsonLinesCarryTheExactAmountAndText) {
  store->Commit({Stored("A, \"east\"", 1, 1, "1|2026-12-01 08:00:00|00123456|12.34|0"),
                 Stored("A, \"east\"", 2, 7, "9|2026-12-01 09:00:00|00000007|5|655.36|1", Layout::kCharger)});
  std::ostringstream csv;
  EXPECT_EQ(collect::ExportRecords(*store, {}, collect::ExportFormat::kCsv, csv), 2);
  std::istringstream lines(csv.str());
  std::string header, first, second;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(header,
            "line,machine,position,layout,recorded_at,date_valid,card,amount,charger_byte,record_byte,leading_number,"
            "record_text,collected_at,collector");
  EXPECT_EQ(first,
            "\"A, \"\"east\"\"\",1,1,standard,2026-12-01 08:00:00,1,123456,12.34,,0,1,"
            "1|2026-12-01 08:00:00|00123456|12.34|0,2026-12-12T10:00:00Z,test");
  EXPECT_EQ(second,
            "\"A, \"\"east\"\"\",2,7,charger,2026-12-01 09:00:00,1,7,655.36,5,1,9,"
            "9|2026-12-01 09:00:00|00000007|5|655.36|1,2026-12-12T10:00:00Z,test");

  std::ostringstream jsonl;
  collect::RecordFilter machine2;
  machine2.machine = 2;
  EXPECT_EQ(collect::ExportRecords(*store, machine2, collect::ExportFormat::kJsonLines, jsonl), 1);
  const auto j = nlohmann::json::parse(jsonl.str());
  EXPECT_EQ(j["amount_hundredths"], 65536);
  EXPECT_EQ(j["amount"], "655.36");
  EXPECT_EQ(j["charger_byte"], 5);
  EXPECT_EQ(j["record_text"], "9|2026-12-01 09:00:00|00000007|5|655.36|1");
  EXPECT_EQ(j["line"], "A, \"east\"");
}

INSTANTIATE_TEST_SUITE_P(Both, Store, ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres), StoreKindName);

TEST(StoreLocation, OneThatCannotBeUsedSaysWhy) {
  struct Case {
    std::string location;
    std::string says;
    // clang-format off
  } cases[] = {
      {"/proc/rivo-no/records.db", "cannot make the store /proc/rivo-no/records.db: its folder does not exist"},
      {"postgresql://nobody:secret@127.0.0.1:1/rivo", "cannot connect to the store postgresql://nobody:***@127.0.0.1:1/rivo"},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      collect::OpenStore(c.location);
      ADD_FAILURE() << c.location << " opened";
    } catch (const collect::StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << "the password is never shown";
    }
  }
}

}  // namespace
}  // namespace rivo::testkit
