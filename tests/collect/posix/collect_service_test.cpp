// `rivo collect --every` as a service runs it: passes until SIGTERM, which ends the
// program with status 0 within one exchange's wait, every record read stored once;
// SIGHUP reads the site file again, and a broken one is reported and not taken.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/collect/sim_site_fixture.h"

extern char** environ;

namespace rivo::testkit {
namespace {

using Clock = std::chrono::steady_clock;

class CollectService : public SimSite {
 protected:
  ~CollectService() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const auto& path : {out_, err_, site_file_}) std::filesystem::remove(path);
  }

  // Starts `rivo collect ARGS` with `env` ("NAME=VALUE") added to this environment.
  void Start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"rivo", "collect"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&pid_, RIVO_CLI_PROGRAM, &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The pass summaries printed so far.
  std::vector<nlohmann::json> Summaries() {
    std::vector<nlohmann::json> out;
    std::istringstream lines(Read(out_));
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // Waits up to `seconds` for `done`; false (with what standard error said) when it never came.
  bool Await(const std::function<bool()>& done, int seconds = 30) {
    for (const auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "standard error so far:\n" << Read(err_);
    return false;
  }

  bool Said(const std::string& text) { return Read(err_).find(text) != std::string::npos; }

  // Sends SIGTERM; the seconds until the program ended, and its exit status.
  std::pair<double, int> Terminate() {
    const auto sent = Clock::now();
    kill(pid_, SIGTERM);
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    const double took = std::chrono::duration<double>(Clock::now() - sent).count();
    return {took, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
  }

  void WriteSite(const std::string& machines, const std::string& every = "1s") {
    std::ofstream(site_file_) << "[collect]\nstore = \"" << store_.Location() << "\"\ndelaytime = 1\nevery = \""
                              << every << "\"\n[[line]]\nname = \"A\"\ndevice = \"" << Line("A").SlavePath()
                              << "\"\nmachines = " << machines << "\n";
  }

  pid_t pid_ = -1;
  const std::string base_ = store_.Location();
  const std::string out_ = base_ + ".out", err_ = base_ + ".err", site_file_ = base_ + ".toml";
};

// The bound a stop is kept within here: one exchange's wait (delaytime 1 s), the
// commit of the record in hand and a fifth of a second of the wait between passes,
// with room for a loaded machine.
constexpr double kStopBound = 5;

TEST_F(CollectService, SigHupRereadsTheSiteFileAndABrokenOneIsNotTaken) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 5;
  AddLine("A", o);
  WriteSite("[1]");
  Start({site_file_});
  ASSERT_TRUE(Await([&] { return Summaries().size() >= 2; })) << "a second pass follows the first";
  EXPECT_TRUE(Said("collecting " + site_file_ + " every 1s"));

  std::ofstream(site_file_) << "[[line]]\nname = \"A\"\nmachines = [1, 300]\n";
  kill(pid_, SIGHUP);
  ASSERT_TRUE(Await([&] { return Said("the site file in use is kept"); }));
  EXPECT_TRUE(Said(site_file_ + ":3: line[1].machines: 300 is outside 1..255; the site file in use is kept"));
  const std::size_t before = Summaries().size();
  ASSERT_TRUE(Await([&] { return Summaries().size() > before; })) << "passes go on with the site in use";
  EXPECT_EQ(Summaries().back()["lines"][0]["machines"].size(), 1u);

  WriteSite("[1, 2]");
  kill(pid_, SIGHUP);
  ASSERT_TRUE(Await([&] {
    const auto all = Summaries();
    return all.back()["lines"][0]["machines"].size() == 2 && all.back()["complete"] == true;
  }));
  EXPECT_TRUE(Said("read " + site_file_ + " again: 1 lines, every 1s"));

  const auto [took, status] = Terminate();
  EXPECT_EQ(status, 0);
  EXPECT_LT(took, kStopBound);
  EXPECT_TRUE(Said("stopped after")) << Read(err_);
  ExpectStoredAsHeld("A");
}

TEST_F(CollectService, SigTermInAPassStoresWhatWasReadOnceAndExitsWithStatus0) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 60;
  o.machine_answer_delay = {{1, std::chrono::milliseconds(40)}, {2, std::chrono::milliseconds(40)}};
  AddLine("A", o);
  Start({"--device", Line("A").SlavePath(), "--line", "A", "--machines", "1-2", "--store", store_.Location(),
         "--delaytime", "1", "--every", "1h"});
  ASSERT_TRUE(Await([&] { return Said("A: machine 1: 60 records, 0 stored before"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto [took, status] = Terminate();
  EXPECT_EQ(status, 0);
  EXPECT_LT(took, kStopBound);

  const auto summaries = Summaries();
  ASSERT_EQ(summaries.size(), 1u);
  const nlohmann::json& pass = summaries[0];
  EXPECT_EQ(pass["stopped"], true);
  EXPECT_EQ(pass["complete"], false);
  const int read = pass["lines"][0]["machines"][0]["read"];
  EXPECT_GT(read, 0);
  EXPECT_LT(read, 60) << "the pass was stopped part way";
  {
    auto store = store_.Open();
    EXPECT_EQ(All(*store).size(), static_cast<std::size_t>(read)) << "what the summary says was read is stored";
  }
  // The next run takes up from there and stores every record once.
  const collect::RunSummary rest = Collect();
  EXPECT_TRUE(rest.Complete());
  EXPECT_EQ(Machine(rest, "A", 1).already_stored, read);
  ExpectStoredAsHeld("A");
}

TEST_F(CollectService, AStoreThatFailsFailsThatPassOnlyAndTheNextPassTriesAgain) {
  sim::LineOptions o;
  o.records = 3;
  AddLine("A", o);
  // The store's folder is a file at first.
  const std::string folder = base_ + ".folder";
  std::ofstream(folder) << "not a folder";
  Start({"--device", Line("A").SlavePath(), "--line", "A", "--machines", "1", "--store", folder + "/records.db",
         "--delaytime", "1", "--every", "1s"});
  ASSERT_TRUE(Await([&] { return !Summaries().empty(); }));
  EXPECT_EQ(Summaries()[0]["complete"], false);
  EXPECT_NE(Summaries()[0]["lines"][0]["error"].get<std::string>().find(folder), std::string::npos);
  EXPECT_TRUE(Said("(tried again at every pass)"));
  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(Await([&] { return Summaries().back()["complete"] == true; })) << "the service went on";
  const auto [took, status] = Terminate();
  EXPECT_EQ(status, 0);
  std::filesystem::remove_all(folder);
}

// Under systemd: READY=1 once it runs, STATUS= with each pass's figures, WATCHDOG=1
// while it lives, STOPPING=1 on SIGTERM, all sent to the socket NOTIFY_SOCKET names
// (here one the test binds); and log lines carrying their syslog priority when
// standard error is the journal's stream (JOURNAL_STREAM names its device and inode).
TEST_F(CollectService, UnderSystemdItNotifiesAndLogsWithPriorities) {
  sim::LineOptions o;
  o.records = 5;
  AddLine("A", o);
  const std::string socket_path = base_ + ".notify";
  const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  std::ofstream(err_).flush();
  struct stat err_file {};
  ASSERT_EQ(stat(err_.c_str(), &err_file), 0);
  Start({"--device", Line("A").SlavePath(), "--line", "A", "--machines", "1", "--store", store_.Location(),
         "--delaytime", "1", "--every", "1s"},
        {"NOTIFY_SOCKET=" + socket_path, "WATCHDOG_USEC=400000",
         "JOURNAL_STREAM=" + std::to_string(err_file.st_dev) + ":" + std::to_string(err_file.st_ino)});

  std::vector<std::string> messages;
  auto receive_until = [&](const std::string& wanted) {
    for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
      pollfd p{sock, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
      if (n <= 0) continue;
      messages.emplace_back(buffer, static_cast<std::size_t>(n));
      if (messages.back().find(wanted) != std::string::npos) return true;
    }
    ADD_FAILURE() << "no \"" << wanted << "\"; standard error:\n" << Read(err_);
    return false;
  };
  ASSERT_TRUE(receive_until("STATUS=pass 3 "));
  const auto [took, status] = Terminate();
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(receive_until("STOPPING=1"));
  close(sock);
  std::filesystem::remove(socket_path);

  EXPECT_EQ(messages.front().rfind("READY=1\nSTATUS=", 0), 0u) << messages.front();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "STATUS=pass 1 complete: 5 records read, 0 missing, 1 of 1 machines complete"),
            messages.end());
  EXPECT_GE(std::count(messages.begin(), messages.end(), "WATCHDOG=1"), 3) << "fed while it lives";

  std::istringstream lines(Read(err_));
  int counted = 0;
  for (std::string line; std::getline(lines, line); ++counted) {
    EXPECT_TRUE(line.size() > 3 && line[0] == '<' && line[1] >= '3' && line[1] <= '6' && line[2] == '>') << line;
  }
  EXPECT_GT(counted, 3);
  EXPECT_TRUE(Said("<6>rivo collect: collecting the line A every 1s")) << Read(err_);
  EXPECT_TRUE(Said("<6>A: machine 1: 5 records, 0 stored before"));
}

}  // namespace
}  // namespace rivo::testkit
