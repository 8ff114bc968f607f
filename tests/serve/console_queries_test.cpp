// The console's questions against real stores (SQLite, PostgreSQL): counts, sums,
// newest records and missing positions per machine; daily sums with their gaps;
// pages newest first under filters; a card's totals; and a reader that never
// changes, makes or accepts what is not a store.
#include "serve/console_queries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "collect/store_reader.h"
#include "tests/collect/store_fixture.h"

namespace rivo::testkit {
namespace {

using serve::MachineStatus;

// Builds a stored record whose text is "position|date|card|amount|0". The card is padded with
// zeros to eight digits and the cents are shown as units with two decimals. For example, position
// 1, card 111 and 150 cents give "1|2026-12-01 08:00:00|00000111|1.50|0", and 5 cents gives
// "0.05".
collect::StoredRecord At(const std::string& line, int machine, int position, const std::string& date, int card,
                         int cents) {
  char text[128];
  std::snprintf(text, sizeof text, "%d|%s|%08d|%d.%02d|0", position, date.c_str(), card, cents / 100, cents % 100);
  return Stored(line, machine, position, text);
}

class ConsoleQueries : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    // An empty PostgreSQL location means no server is set up, so those runs are skipped rather
    // than failed.
    if (GetParam() == StoreKind::kPostgres && store_.Location().empty()) GTEST_SKIP() << "no PostgreSQL server";
    auto writer = store_.Open();
    // Line A machine 1: positions 1, 2, 4, 7 (3, 5, 6 missing), one record without a real date.
    // Line A machine 2: three records on 1 and 3 December. Line B machine 3: one record.
    writer->Commit({At("A", 1, 1, "2026-12-01 08:00:00", 111, 150), At("A", 1, 2, "2026-12-01 09:00:00", 222, 250),
                    At("A", 1, 4, "2026-12-03 10:00:00", 111, 1000), At("A", 1, 7, "2026-1x-0x 0x:00:00", 333, 5)});
    writer->Commit({At("A", 2, 1, "2026-12-01 07:00:00", 111, 100), At("A", 2, 2, "2026-12-03 07:00:00", 111, 200),
                    At("A", 2, 3, "2026-12-03 08:00:00", 444, 300)});
    writer->Commit({At("B", 3, 1, "2026-12-05 12:00:00", 111, 42)});
    // The reader is opened after all three commits, so every test starts from the same eight
    // records.
    reader_ = collect::OpenStoreReader(store_.Location());
  }

  FreshStore store_{GetParam()};
  std::unique_ptr<collect::StoreReader> reader_;
  // Totals kept from one ReadOverview call to the next: passing the same object again uses the
  // kept figures, and a new object counts everything afresh.
  serve::OverviewTotals totals_;
};

TEST_P(ConsoleQueries, OverviewHasEveryMachineWithItsCountsNewestRecordAndMissingPositions) {
  collect::Site site;
  site.lines.push_back({});
  site.lines[0].name = "A";
  site.lines[0].machines = {{1}, {2}, {9}};  // 9 answers nothing yet
  const serve::Overview o = serve::ReadOverview(*reader_, &site, totals_);
  ASSERT_EQ(o.lines.size(), 2u);
  // 8 records: 4 and 3 on line A and 1 on line B. The 3 missing are positions 3, 5 and 6 of
  // machine 1.
  EXPECT_EQ(o.records, 8);
  EXPECT_EQ(o.missing, 3);
  EXPECT_EQ(o.newest_record, "2026-12-05 12:00:00");
  const auto& a = o.lines[0].machines;
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].machine, 1);
  EXPECT_EQ(a[0].records, 4);
  // 150 + 250 + 1000 + 5 cents gives 1405.
  EXPECT_EQ(a[0].amount, 1405);
  // The record whose date is not a real date counts as undated.
  EXPECT_EQ(a[0].undated, 1);
  EXPECT_EQ(a[0].newest_record, "2026-12-03 10:00:00") << "a record without a real date is never the newest";
  EXPECT_EQ(a[0].highest_position, 7);
  EXPECT_EQ(a[0].missing, 3);
  // Missing positions make a machine need attention.
  EXPECT_TRUE(a[0].NeedsAttention());
  EXPECT_EQ(a[1].records, 3);
  EXPECT_EQ(a[1].missing, 0);
  EXPECT_FALSE(a[1].NeedsAttention());
  EXPECT_EQ(a[2].machine, 9);
  EXPECT_TRUE(a[2].in_site);
  EXPECT_EQ(a[2].records, 0);
  // A machine in the site with no records at all needs attention as well.
  EXPECT_TRUE(a[2].NeedsAttention());
  EXPECT_TRUE(o.lines[0].NeedsAttention());
  EXPECT_EQ(o.lines[1].name, "B");
  // Line B is not in the site but is still listed, its machine marked as outside the site, and
  // that alone does not call for attention.
  EXPECT_FALSE(o.lines[1].machines[0].in_site);
  EXPECT_FALSE(o.lines[1].NeedsAttention());

  // The last argument caps how many gaps come back: 50 gives all three, and 2 gives the lowest
  // two.
  EXPECT_EQ(serve::MissingPositions(*reader_, "A", 1, 50), (std::vector<int>{3, 5, 6}));
  EXPECT_EQ(serve::MissingPositions(*reader_, "A", 1, 2), (std::vector<int>{3, 5}));
  const MachineStatus one = serve::ReadMachineStatus(*reader_, &site, totals_, "A", 2);
  EXPECT_EQ(one.records, 3);
  // 100 + 200 + 300 cents gives 600.
  EXPECT_EQ(one.amount, 600);
  // With no site and an unknown machine the status comes back with no records rather than failing.
  EXPECT_EQ(serve::ReadMachineStatus(*reader_, nullptr, totals_, "A", 42).records, 0);
}

TEST_P(ConsoleQueries, KeptTotalsCountWhatIsAddedOnceAndAgreeWithFreshOnes) {
  // The first call fills totals_, so the later calls work from kept figures.
  serve::ReadOverview(*reader_, nullptr, totals_);
  auto writer = store_.Open();
  // New records, one stored again (it stores nothing), and a new machine.
  writer->Commit({At("A", 2, 4, "2026-12-06 07:00:00", 555, 700), At("A", 2, 1, "2026-12-01 07:00:00", 111, 100),
                  At("C", 9, 1, "2026-12-07 07:00:00", 555, 1)});
  // Read twice after the commit: if each read added the new rows to the kept totals again, the
  // counts would no longer match the fresh ones.
  serve::ReadOverview(*reader_, nullptr, totals_);
  const serve::Overview kept = serve::ReadOverview(*reader_, nullptr, totals_);
  serve::OverviewTotals fresh_totals;
  const serve::Overview fresh = serve::ReadOverview(*reader_, nullptr, fresh_totals);
  // 8 + 2 new records gives 10; the record stored again adds nothing.
  EXPECT_EQ(kept.records, 10);
  ASSERT_EQ(kept.lines.size(), fresh.lines.size());
  for (std::size_t l = 0; l < kept.lines.size(); ++l) {
    ASSERT_EQ(kept.lines[l].machines.size(), fresh.lines[l].machines.size());
    for (std::size_t m = 0; m < kept.lines[l].machines.size(); ++m) {
      const MachineStatus& a = kept.lines[l].machines[m];
      const MachineStatus& b = fresh.lines[l].machines[m];
      // std::tie compares field by field, so any difference between kept and fresh figures for one
      // machine fails with its line and number.
      EXPECT_EQ(std::tie(a.line, a.machine, a.records, a.amount, a.undated, a.newest_record, a.last_collected),
                std::tie(b.line, b.machine, b.records, b.amount, b.undated, b.newest_record, b.last_collected))
          << a.line << " " << a.machine;
    }
  }
  const MachineStatus two = serve::ReadMachineStatus(*reader_, nullptr, totals_, "A", 2);
  EXPECT_EQ(two.records, 4);
  // 100 + 200 + 300 + 700 cents gives 1300.
  EXPECT_EQ(two.amount, 1300);
  EXPECT_EQ(two.newest_record, "2026-12-06 07:00:00");
}

TEST_P(ConsoleQueries, DailySumsHoldEveryDayOfTheRangeAndLeaveUndatedRecordsOut) {
  collect::RecordFilter filter;
  filter.line = "A";
  filter.machine = 1;
  serve::DailySeries s = serve::ReadDailySums(*reader_, filter);
  // Three days, 1 to 3 December, with the empty 2 December filled in as zero; the undated record
  // is counted apart.
  ASSERT_EQ(s.days.size(), 3u);
  EXPECT_EQ(s.days[0].day, "2026-12-01");
  EXPECT_EQ(s.days[0].count, 2);
  // 150 + 250 cents gives 400.
  EXPECT_EQ(s.days[0].amount, 400);
  EXPECT_EQ(s.days[1].day, "2026-12-02");
  EXPECT_EQ(s.days[1].count, 0);
  EXPECT_EQ(s.days[2].amount, 1000);
  EXPECT_EQ(s.undated, 1);

  // Over 2 to 3 December only 3 December is listed: the empty 2 December at the start of the range
  // is left out.
  filter.from = "2026-12-02";
  filter.to = "2026-12-03";
  s = serve::ReadDailySums(*reader_, filter);
  ASSERT_EQ(s.days.size(), 1u);
  EXPECT_EQ(s.days[0].day, "2026-12-03");

  filter = {};
  // Assigning {} first clears the line, the machine and the dates.
  filter.card = 111;
  s = serve::ReadDailySums(*reader_, filter);
  int64_t count = 0;
  for (const auto& d : s.days) count += d.count;
  // Card 111 has five records across both lines; the last, on line B, is dated 5 December.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(s.days.back().day, "2026-12-05");
}

TEST_P(ConsoleQueries, PagesRunNewestFirstUnderTheFilterAndValuesStayValues) {
  std::vector<std::string> seen;
  std::optional<int64_t> before;
  int pages = 0;
  // Asks for pages of three, each starting below the previous page's next_before; the cap of ten
  // pages only keeps the loop from running forever.
  do {
    const serve::RecordPage page = serve::ReadRecordPage(*reader_, {}, before, 3);
    for (const auto& row : page.rows) seen.push_back(row.record.text);
    before = page.next_before;
    ++pages;
  } while (before && pages < 10);
  ASSERT_EQ(seen.size(), 8u);
  // 8 records in pages of 3, 3 and 2.
  EXPECT_EQ(pages, 3);
  // Rows come newest stored first: line B's record was committed last, and machine 1's first
  // record on line A was committed first.
  EXPECT_EQ(seen.front(), "1|2026-12-05 12:00:00|00000111|0.42|0");
  EXPECT_EQ(seen.back(), "1|2026-12-01 08:00:00|00000111|1.50|0");

  collect::RecordFilter filter;
  filter.card = 111;
  filter.line = "A";
  const serve::RecordPage cards = serve::ReadRecordPage(*reader_, filter, std::nullopt, 50);
  ASSERT_EQ(cards.rows.size(), 4u);
  EXPECT_FALSE(cards.next_before);
  for (const auto& row : cards.rows) EXPECT_EQ(row.record.fields.card, 111);
  // seq falls from one row to the next.
  EXPECT_GT(cards.rows[0].seq, cards.rows[1].seq);

  // SQL fragments and LIKE wildcards given as a line name match no line, so the filter is compared
  // as a plain value.
  for (const char* hostile : {"A' OR '1'='1", "A\"; DROP TABLE records; --", "%", "A%"}) {
    collect::RecordFilter f;
    f.line = hostile;
    EXPECT_TRUE(serve::ReadRecordPage(*reader_, f, std::nullopt, 50).rows.empty()) << hostile;
  }
  // All eight records are still there after those queries.
  EXPECT_EQ(serve::ReadOverview(*reader_, nullptr, totals_).records, 8) << "nothing was dropped";
}

TEST_P(ConsoleQueries, CardTotalsAddUpAcrossLinesAndMachines) {
  const serve::CardTotals t = serve::ReadCardTotals(*reader_, 111);
  EXPECT_EQ(t.records, 5);
  // Adds up to 1492 cents.
  EXPECT_EQ(t.amount, 150 + 1000 + 100 + 200 + 42);
  // Three machines: line A machines 1 and 2, then line B machine 3, in line and machine order.
  ASSERT_EQ(t.machines.size(), 3u);
  EXPECT_EQ(t.machines[0].line, "A");
  EXPECT_EQ(t.machines[0].machine, 1);
  EXPECT_EQ(t.machines[0].first_record, "2026-12-01 08:00:00");
  EXPECT_EQ(t.machines[0].last_record, "2026-12-03 10:00:00");
  EXPECT_EQ(t.machines[2].line, "B");
  // An unknown card gives zero records rather than an error.
  EXPECT_EQ(serve::ReadCardTotals(*reader_, 999).records, 0);
}

TEST_P(ConsoleQueries, TheReaderRefusesToChangeTheStore) {
  for (const char* change :
       {"DELETE FROM records", "INSERT INTO positions VALUES ('X', 1, 1, 'k')", "CREATE TABLE mischief (x INTEGER)"}) {
    // Each statement that would change the store throws StoreError instead of running.
    EXPECT_THROW(reader_->Rows(change, {}, [](const collect::Row&) { return true; }), collect::StoreError) << change;
  }
  EXPECT_EQ(serve::ReadOverview(*reader_, nullptr, totals_).records, 8);
}

INSTANTIATE_TEST_SUITE_P(Stores, ConsoleQueries, ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres),
                         StoreKindName);

TEST(StoreReader, NeitherMakesAStoreNorTakesAFileThatIsNotOne) {
  const auto folder = std::filesystem::temp_directory_path() / ("rivo-reader-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto missing = folder / "missing.db";
  EXPECT_THROW(collect::OpenStoreReader(missing.string()), collect::StoreError);
  // Opening a missing file fails and leaves no new file behind.
  EXPECT_FALSE(std::filesystem::exists(missing)) << "a reader never makes a store";

  const auto text = folder / "notes.txt";
  std::FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("not a database\n", f);
  std::fclose(f);
  // try and catch rather than EXPECT_THROW, so the error's text can be checked.
  try {
    collect::OpenStoreReader(text.string());
    ADD_FAILURE() << "a text file was taken for a store";
  } catch (const collect::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("not a record store"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace rivo::testkit
