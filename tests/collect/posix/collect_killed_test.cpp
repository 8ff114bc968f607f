// The real `rivo collect` killed with SIGKILL at random moments, again and again:
// every committed record stays whole, none is stored twice, and a final run that is
// left alone completes the set.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/collect/sim_site_fixture.h"

extern char** environ;

namespace rivo::testkit {
namespace {

using CollectorKilled = SimSite;

pid_t StartCollector(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, RIVO_CLI_PROGRAM, &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  return rc == 0 ? pid : -1;
}

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return result;
}

TEST_F(CollectorKilled, AtRandomMomentsLosesAndDoublesNothing) {
  sim::LineOptions o;
  o.machines = {1, 2, 3};
  o.charger_machines = {3};
  o.records = 15;
  AddLine("A", o);
  const std::vector<std::string> args = {
      "rivo",       "collect", "--device", Line("A").SlavePath(), "--line",      "A", "--machines", "1-3",
      "--chargers", "3",       "--store",  store_.Location(),     "--delaytime", "1"};
  std::mt19937 rng(20261212);
  std::uniform_int_distribution<int> kill_after_ms(30, 1200);
  int killed = 0, status = -1;
  for (int run = 0; run < 40; ++run) {
    const pid_t pid = StartCollector(args);
    ASSERT_GT(pid, 0);
    // After enough kills the run is left alone to finish.
    const auto deadline = std::chrono::steady_clock::now() +
                          (killed < 12 ? std::chrono::milliseconds(kill_after_ms(rng)) : std::chrono::seconds(60));
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == pid) break;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ++killed;
    EXPECT_EQ(IntegrityCheck(store_.Location()), "ok") << "after kill " << killed;
  }
  EXPECT_GE(killed, 3);
  ASSERT_TRUE(WIFEXITED(status)) << "the last run did not finish";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the last run left something missing";
  EXPECT_EQ(IntegrityCheck(store_.Location()), "ok");
  ExpectStoredAsHeld("A");
}

}  // namespace
}  // namespace rivo::testkit
