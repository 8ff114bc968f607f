// A store that fails in the middle of a pass (a full disk, a database server that
// restarts): the pass ends failed with the store's reason, nothing is cleared from a
// machine, and the next pass resumes and completes the set.
#include <sys/mount.h>

#include <cstdlib>
#include <thread>

#include "collect/run_history.h"
#include "tests/collect/sim_site_fixture.h"

namespace rivo::testkit {
namespace {

using namespace std::chrono_literals;

int64_t StoredCount(const std::string& location) {
  try {
    auto reader = collect::OpenStoreReader(location);
    int64_t n = 0;
    reader->Rows("SELECT count(*) FROM records", {}, [&](const collect::Row& row) {
      n = std::atoll(row(0));
      return false;
    });
    return n;
  } catch (const collect::StoreError&) {
    return 0;
  }
}

class StoreFaults : public SimSite {
 protected:
  // Two machines of `records` each, to be cleared once stored.
  void AddClearedLine(int records) {
    sim::LineOptions o;
    o.machines = {1, 2};
    o.records = records;
    AddLine("A", o);
    site_.lines[0].fast = true;
    options_.clear = collect::ClearMode::kAll;
  }
  void ExpectFailedAndNothingCleared(const collect::RunSummary& failed, const std::string& reason) {
    EXPECT_EQ(failed.Outcome(), "failed") << failed.ToJson();
    EXPECT_NE(failed.lines.at(0).error.find(reason), std::string::npos) << failed.ToJson();
    for (const auto& m : failed.lines.at(0).machines) EXPECT_EQ(m.cleared, "no") << failed.ToJson();
    for (int machine : {1, 2}) {
      EXPECT_EQ(Line("A").Machine(machine)->records.size(), held_.at("A")[machine - 1].records.size())
          << "machine " << machine << " keeps every record";
    }
  }
  void ExpectResumedAndComplete() {
    const collect::RunSummary rerun = Collect();
    EXPECT_EQ(rerun.Outcome(), "complete") << rerun.ToJson();
    EXPECT_GT(Machine(rerun, "A", 1).already_stored + Machine(rerun, "A", 2).already_stored, 0)
        << "the pass resumed where the failed one stopped: " << rerun.ToJson();
    EXPECT_EQ(Machine(rerun, "A", 2).cleared, "all") << rerun.ToJson();
    ExpectStoredAsHeld("A");
  }
};

// A small file system of its own, filled up by the store.
TEST_F(StoreFaults, ADiskThatFillsUpEndsThePassFailedAndTheNextResumes) {
  const std::filesystem::path folder = store_.Location() + ".small";
  std::filesystem::create_directories(folder);
  if (mount("rivo-test", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "mounting a small file system needs privileges this run does not have";
  }
  options_.store = (folder / "records.db").string();
  AddClearedLine(300);
  const collect::RunSummary failed = Collect();
  ExpectFailedAndNothingCleared(failed, "full");
  EXPECT_GT(StoredCount(options_.store), 0) << "records were stored until the disk was full";

  ASSERT_EQ(mount("rivo-test", folder.c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0);
  ExpectResumedAndComplete();
  const auto runs = [&] {
    auto reader = collect::OpenStoreReader(options_.store);
    return collect::ReadRuns(*reader, 5);
  }();
  ASSERT_GE(runs.size(), 1u);
  EXPECT_EQ(runs[0].outcome, "complete");
  umount2(folder.c_str(), MNT_DETACH);
}

// The store's files made immutable while the pass commits: every write to them fails
// from then on, as on a file system remounted read-only. Needs root (chattr +i).
TEST_F(StoreFaults, AStoreFileGoneReadOnlyMidPassEndsThePassFailedAndTheNextResumes) {
  AddClearedLine(400);
  collect::RunSummary failed;
  std::thread pass([&] { failed = Collect(); });
  for (int i = 0; i < 4000 && StoredCount(options_.store) < 40; ++i) std::this_thread::sleep_for(5ms);
  const std::string files = options_.store + " " + options_.store + "-wal";
  const bool immutable = std::system(("chattr +i " + files + " 2>/dev/null").c_str()) == 0;
  pass.join();
  if (!immutable) GTEST_SKIP() << "chattr +i needs root and a file system that has it";
  std::system(("chattr -i " + files).c_str());
  ExpectFailedAndNothingCleared(failed, "the store failed");
  ExpectResumedAndComplete();
}

// The server restarted (pg_ctlcluster, in the throw-away cluster pg_virtualenv made)
// while the pass commits.
TEST_F(StoreFaults, APostgreSQLServerRestartingMidPassEndsThePassFailedAndTheNextResumes) {
  FreshStore server(StoreKind::kPostgres);
  const char* version = std::getenv("PGVERSION");
  if (server.Location().empty() || version == nullptr) GTEST_SKIP() << "no throw-away PostgreSQL cluster here";
  options_.store = server.Location();
  AddClearedLine(400);
  collect::RunSummary failed;
  std::thread pass([&] { failed = Collect(); });
  for (int i = 0; i < 4000 && StoredCount(options_.store) < 40; ++i) std::this_thread::sleep_for(5ms);
  const std::string restart = std::string("pg_ctlcluster ") + version + " regress restart -m fast >/dev/null 2>&1";
  EXPECT_EQ(std::system(restart.c_str()), 0);
  pass.join();
  ExpectFailedAndNothingCleared(failed, "the store failed");
  ExpectResumedAndComplete();
}

}  // namespace
}  // namespace rivo::testkit
