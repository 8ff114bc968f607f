// Every pass leaves its row and one row per machine in the store, shows how far it is
// while it runs, and a line is collected by one live pass at a time.
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "collect/host_facts.h"
#include "collect/run_history.h"
#include "tests/collect/sim_site_fixture.h"

namespace rivo::testkit {
namespace {

using namespace std::chrono_literals;

// Opens a new reader on every call, so each check sees what the store holds at that moment; the
// tests expect the newest run first.
std::vector<collect::RunRecord> Runs(const FreshStore& store, int count = 10) {
  auto reader = collect::OpenStoreReader(store.Location());
  return collect::ReadRuns(*reader, count);
}

// Lines whose last pass left them incomplete, read through a new reader each call.
std::vector<std::string> Incomplete(const FreshStore& store) {
  auto reader = collect::OpenStoreReader(store.Location());
  return collect::IncompleteLines(*reader);
}

using RunHistory = SimSite;

// The first pass reads 4 records from each of machines 1 and 2 and completes. Adding machine 9,
// which the simulated line does not have, makes the second pass fail, and each row must then still
// match its own summary.
TEST_F(RunHistory, EveryPassLeavesWhatItsSummarySaid) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 4;
  AddLine("A", o);
  const collect::RunSummary first = Collect();
  ASSERT_TRUE(first.Complete()) << first.ToJson();
  // Machine 9 is not on the line: its count cannot be read.
  site_.lines[0].machines.push_back({9, collect::Layout::kStandard});
  const collect::RunSummary second = Collect();

  const auto runs = Runs(store_);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_GT(runs[0].id, runs[1].id) << "newest first";
  EXPECT_EQ(runs[1].outcome, "complete");
  EXPECT_EQ(runs[0].outcome, "failed");
  // Two machines with 4 records each give 8 records on the complete pass.
  EXPECT_EQ(runs[1].records, 8);
  // Both passes ran in this process, so host and pid are this test's own, and the site is the
  // source the fixture set.
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(runs[i].host, collect::HostName());
    EXPECT_EQ(runs[i].pid, getpid());
    EXPECT_EQ(runs[i].site, "test");
    EXPECT_FALSE(runs[i].started_at.empty());
    EXPECT_GE(runs[i].ended_at, runs[i].started_at);
  }
  // Machine for machine what the summary said, its JSON included.
  EXPECT_EQ(runs[1].summary.ToJson(), first.ToJson());
  EXPECT_EQ(runs[0].summary.ToJson(), second.ToJson());
  EXPECT_EQ(Incomplete(store_), std::vector<std::string>{"A"});

  // Dropping machine 9 lets the next pass complete, and that pass alone takes line A off the
  // incomplete list.
  site_.lines[0].machines.pop_back();
  EXPECT_TRUE(Collect().Complete());
  EXPECT_TRUE(Incomplete(store_).empty()) << "the last pass of the line decides";
}

// With 400 records, fast mode and progress written every 20 ms, the pass runs long enough for a
// poller that sleeps 5 ms between reads to catch it midway.
TEST_F(RunHistory, ARunningPassShowsHowFarItIs) {
  sim::LineOptions o;
  o.machines = {1};
  o.records = 400;
  AddLine("A", o);
  site_.lines[0].fast = true;
  options_.progress_every = 20ms;
  std::thread pass([this] { Collect(); });
  int64_t seen = 0;
  bool running = false;
  // Polls at most 2000 times (about 10 s of sleeps) and stops as soon as it has seen a running row
  // with a record count above zero.
  for (int i = 0; i < 2000 && !(running && seen > 0); ++i) {
    std::vector<collect::RunRecord> runs;
    // The store may not exist yet during the first polls, so a StoreError here only means "not
    // yet".
    try {
      runs = Runs(store_);
    } catch (const collect::StoreError&) {
      // Not made yet.
    }
    if (!runs.empty() && runs[0].outcome == "running") {
      running = true;
      seen = runs[0].records;
    }
    std::this_thread::sleep_for(5ms);
  }
  pass.join();
  EXPECT_TRUE(running) << "the pass was never seen running";
  EXPECT_GT(seen, 0) << "no progress was shown while it ran";
  // A count below the 400 total shows that the value was a progress report written mid-run.
  EXPECT_LT(seen, 400);
  const auto runs = Runs(store_);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].outcome, "complete");
  EXPECT_EQ(runs[0].records, 400);
}

TEST_F(RunHistory, ALineHeldByAnotherLivePassIsNotWorked) {
  sim::LineOptions o;
  o.records = 3;
  AddLine("A", o);
  // The store is prepared by hand because the other history is opened before any Collect, which
  // would otherwise prepare it.
  ASSERT_EQ(collect::PrepareStore(store_.Location()), "");
  auto other = collect::OpenRunHistory(store_.Location());
  const int64_t held = other->Begin("other.toml");
  // TakeLine returns no value when it gets the line, so the other pass now holds line A.
  ASSERT_FALSE(other->TakeLine("A", held).has_value());

  const collect::RunSummary refused = Collect();
  ASSERT_EQ(refused.lines.size(), 1u);
  const std::string& why = refused.lines[0].error;
  // The holder runs in this same process on this host, so the refusal names this pid and host,
  // followed by the holding run's id.
  EXPECT_NE(why.find("line A is being collected by pid " + std::to_string(getpid()) + " on " + collect::HostName()),
            std::string::npos)
      << why;
  EXPECT_NE(why.find("(run " + std::to_string(held) + ")"), std::string::npos) << why;
  EXPECT_EQ(refused.Outcome(), "failed");
  // No record read reached the simulated line, so the refused pass never talked to it.
  EXPECT_EQ(RecordReads("A"), 0) << "nothing was asked of the line";

  // Ending the other run frees its hold, so the next pass takes the line and completes.
  other->End(held, {}, 0);
  EXPECT_TRUE(Collect().Complete()) << "the line is free once its pass ended";
}

// Each test runs once for SQLite and once for PostgreSQL, on a fresh store of its own with a
// RunHistory opened on it.
class LineLocks : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    fresh = std::make_unique<FreshStore>(GetParam());
    // An empty location means no PostgreSQL server was found, so that variant is skipped rather
    // than failed.
    if (fresh->Location().empty())
      GTEST_SKIP() << "no PostgreSQL server here (the suite runs these under pg_virtualenv)";
    history = collect::OpenRunHistory(fresh->Location());
  }
  // A pass of another collector, written in as it would have.
  void Holder(const std::string& host, int64_t pid, int64_t beat_age) {
    // The beat is the current Unix time minus beat_age, so a case can put the holder's heartbeat
    // inside or beyond kStaleBeatSeconds.
    const std::string beat = std::to_string(collect::UnixSeconds() - beat_age);
    // Writes run 9000 and its hold on line A straight into both tables, as another collector's
    // pass would leave them.
    RawSql(*fresh, "INSERT INTO runs (id, host, pid, site, started_at, records, beat) VALUES (9000, '" + host + "', " +
                       std::to_string(pid) + ", 'x.toml', '2026-12-12T08:00:00Z', 0, " + beat +
                       "); INSERT INTO line_locks (line, run_id, host, pid, since) VALUES ('A', 9000, '" + host +
                       "', " + std::to_string(pid) + ", '2026-12-12T08:00:00Z');");
  }
  std::unique_ptr<FreshStore> fresh;
  std::unique_ptr<collect::RunHistory> history;
};

TEST_P(LineLocks, AHolderThatIsGoneHoldsNothing) {
  // A process of this computer that has ended.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  // A holder counts only while it can be alive. Another host with a recent beat holds; pid 1 on
  // this host holds. This process's own pid, an ended child, or another host whose beat is 10 s
  // past kStaleBeatSeconds does not hold.
  struct Case {
    const char* name;
    std::string host;
    int64_t pid;
    int64_t beat_age;
    bool holds;
  } cases[] = {
      {"a live pass of another computer", "collector-b", 4242, 5, true},
      {"a live process of this computer", collect::HostName(), 1, 5, true},
      {"a pass of this process that has ended", collect::HostName(), getpid(), 5, false},
      {"a process of this computer that is gone", collect::HostName(), child, 5, false},
      {"another computer's pass without a beat", "collector-b", 4242, collect::kStaleBeatSeconds + 10, false},
  };
  for (const Case& c : cases) {
    // Both tables are emptied for each case, so the only holder is the one that case writes.
    RawSql(*fresh, "DELETE FROM line_locks; DELETE FROM runs;");
    Holder(c.host, c.pid, c.beat_age);
    const int64_t run = history->Begin("site.toml");
    const auto holder = history->TakeLine("A", run);
    EXPECT_EQ(holder.has_value(), c.holds) << c.name;
    // A live holder must be described by pid, host, start and run; otherwise the hold row must now
    // name the new run, showing that the stale hold was taken over.
    if (holder) {
      EXPECT_EQ(holder->Describe(),
                "pid " + std::to_string(c.pid) + " on " + c.host + " since 2026-12-12T08:00:00Z (run 9000)")
          << c.name;
    } else {
      EXPECT_EQ(RawValue(*fresh, "SELECT run_id FROM line_locks WHERE line = 'A'"), std::to_string(run)) << c.name;
    }
  }
}

// Four histories on one store each begin a run and race for line A; TakeLine returns no value on
// success, so exactly one thread may count a take.
TEST_P(LineLocks, TwoPassesTakingOneLineAtOnceGetItOnce) {
  std::atomic<int> took{0};
  std::vector<std::unique_ptr<collect::RunHistory>> collectors;
  for (int i = 0; i < 4; ++i) collectors.push_back(collect::OpenRunHistory(fresh->Location()));
  std::vector<std::thread> passes;
  for (auto& own : collectors) {
    // own refers to an element of collectors, which outlives every thread because all of them are
    // joined below.
    passes.emplace_back([&] {
      if (!own->TakeLine("A", own->Begin("site.toml"))) ++took;
    });
  }
  for (auto& t : passes) t.join();
  EXPECT_EQ(took.load(), 1);
}

// StoreKindName gives each instance its name in the test output.
INSTANTIATE_TEST_SUITE_P(Both, LineLocks, ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres), StoreKindName);

}  // namespace
}  // namespace rivo::testkit
