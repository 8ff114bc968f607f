// `rivo collect` and `rivo records` as an operator runs them: the summary on standard
// output, the exit status, one clear line for a mistake and nothing read after it.
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/collect/sim_site_fixture.h"

namespace rivo::testkit {
namespace {

struct Ran {
  int status = -1;
  std::string out, err;
};

Ran RunRivo(const std::string& args) {
  const std::string err_path = std::filesystem::temp_directory_path() / ("rivo-err-" + std::to_string(getpid()));
  Ran r;
  if (FILE* p = popen((std::string(RIVO_CLI_PROGRAM) + " " + args + " 2>" + err_path).c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  std::ifstream err(err_path);
  r.err.assign(std::istreambuf_iterator<char>(err), {});
  std::filesystem::remove(err_path);
  return r;
}

using CollectCommand = SimSite;

TEST_F(CollectCommand, SummaryAndExitStatusSayWhetherAnythingIsMissing) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 4;
  AddLine("A", o);
  const std::string common =
      " --device " + Line("A").SlavePath() + " --line A --store " + store_.Location() + " --delaytime 1";
  // Machine 9 is not on the line: its count cannot be read.
  const Ran partial = RunRivo("collect --machines 1,9 --retries 0" + common);
  EXPECT_EQ(partial.status, 1) << partial.err;
  const auto summary = nlohmann::json::parse(partial.out);
  EXPECT_EQ(summary["complete"], false);
  EXPECT_EQ(summary["lines"][0]["machines"][0]["read"], 4);
  EXPECT_EQ(summary["lines"][0]["machines"][1]["count"], nullptr);
  EXPECT_NE(summary["lines"][0]["machines"][1]["error"].get<std::string>().find("count"), std::string::npos);
  EXPECT_NE(partial.err.find("A: machine 1:"), std::string::npos) << "log lines when not a terminal: " << partial.err;

  const Ran whole = RunRivo("collect --machines 1-2" + common);
  EXPECT_EQ(whole.status, 0) << whole.err;
  const auto again = nlohmann::json::parse(whole.out);
  EXPECT_EQ(again["complete"], true);
  EXPECT_EQ(again["lines"][0]["machines"][0]["already_stored"], 4);
  EXPECT_EQ(again["lines"][0]["machines"][1]["read"], 4);

  const Ran listed = RunRivo("records --store " + store_.Location() + " --machine 2 --format jsonl");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4);
}

TEST_F(CollectCommand, AMistakeIsOneLineAndNothingIsRead) {
  sim::LineOptions o;
  o.records = 3;
  AddLine("A", o);
  const std::string site = store_.Location() + ".toml";
  std::ofstream(site) << "[[line]]\nname = \"A\"\ndevice = \"" << Line("A").SlavePath() << "\"\nmachines = [1, 300]\n";
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {
      {"collect " + site, site + ":4: line[1].machines: 300 is outside 1..255"},
      {"collect --machines 1-3", "give --port N or --device PATH"},
      {"collect " + site + " --port 3", "describe a line without a site file"},
      {"collect --device " + Line("A").SlavePath() + " --machines 1 --store /proc/no/records.db",
       "cannot make the store /proc/no/records.db: its folder does not exist"},
      {"collect --device " + Line("A").SlavePath() + " --machines 1 --store /dev/null",
       "/dev/null is not a regular file"},
      {"collect --device " + Line("A").SlavePath() + " --machines 1 --store /tmp", "/tmp is not a regular file"},
      {"collect --device " + Line("A").SlavePath() + " --machines 1 --store postgresql://rivo:s3cret@127.0.0.1:1/x",
       "cannot connect to the store postgresql://rivo:***@127.0.0.1:1/x"},
      {"records --store " + store_.Location() + " --from 2026-13", "is not a real date"},
      {"collect --port 1 --machines 1 --clear some", "--clear"},
  };
  for (const Case& c : cases) {
    const Ran r = RunRivo(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args << "\n" << r.out;
  }
  EXPECT_EQ(RecordReads("A"), 0) << "nothing was sent to the line";
  EXPECT_FALSE(std::filesystem::exists("/dev/null-journal"));
  EXPECT_FALSE(std::filesystem::exists("/dev/null-wal"));
  std::filesystem::remove(site);
}

TEST_F(CollectCommand, AReaderNeverMakesAStoreAndTakesOnlyRealDates) {
  const std::string folder = store_.Location() + ".nowhere";
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {
      {"records --store " + folder + "/x.db", "no store at " + folder + "/x.db"},
      {"runs --store " + folder + "/x.db", "no store at " + folder + "/x.db"},
      {"records --store /dev/null", "/dev/null is not a regular file"},
      {"records --store " + store_.Location() + " --from 2026-02-30", "\"2026-02-30\" is not a real date"},
      {"records --store " + store_.Location() + " --from 2026-02-29", "\"2026-02-29\" is not a real date"},
      {"records --store " + store_.Location() + " --to 2026-13-45", "\"2026-13-45\" is not a real date"},
      {"records --store " + store_.Location() + " --to '2026-12-01 25:61:61'", "is not a real date"},
      {"records --store " + store_.Location() + " --to '2026-12-01 23:59:60'", "is not a real date"},
  };
  for (const Case& c : cases) {
    const Ran r = RunRivo(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(folder)) << "a reader made a folder";
  EXPECT_FALSE(std::filesystem::exists(store_.Location())) << "a reader made a store";
  const Ran leap = RunRivo("records --store " + store_.Location() + " --from 2028-02-29");
  EXPECT_NE(leap.err.find("no store at"), std::string::npos) << "a leap day is a real date: " << leap.err;
}

TEST_F(CollectCommand, AReadOnlyStoreIsRefusedBeforeAnythingIsRead) {
  sim::LineOptions o;
  o.records = 3;
  AddLine("A", o);
  const std::string collect =
      "collect --device " + Line("A").SlavePath() + " --line A --machines 1 --delaytime 1 --store " + store_.Location();
  ASSERT_EQ(RunRivo(collect).status, 0);
  const std::string made = std::to_string(RecordReads("A"));
  // chmod alone does not stop root; the immutable attribute does, where the file
  // system has it.
  std::filesystem::permissions(store_.Location(), std::filesystem::perms::owner_read);
  const bool immutable =
      geteuid() == 0 && std::system(("chattr +i " + store_.Location() + " 2>/dev/null").c_str()) == 0;
  if (geteuid() == 0 && !immutable) GTEST_SKIP() << "running as root on a file system without chattr +i";
  const Ran r = RunRivo(collect);
  if (immutable) std::system(("chattr -i " + store_.Location()).c_str());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("the file is read-only"), std::string::npos) << r.err;
  EXPECT_EQ(std::to_string(RecordReads("A")), made) << "nothing was read after the refusal";
  const Ran listed = RunRivo("records --store " + store_.Location());
  EXPECT_EQ(listed.status, 0) << "a reader still reads it: " << listed.err;
}

TEST_F(CollectCommand, RunsListsThePassesAndSaysWhetherTheLastOfEachLineWasComplete) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 4;
  AddLine("A", o);
  const std::string common =
      " --device " + Line("A").SlavePath() + " --line A --store " + store_.Location() + " --delaytime 1 --retries 0";
  ASSERT_EQ(RunRivo("collect --machines 1,2" + common).status, 0);
  const Ran fine = RunRivo("runs --store " + store_.Location());
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(fine.out.rfind("RUN", 0), 0u) << fine.out;
  EXPECT_NE(fine.out.find("complete"), std::string::npos) << fine.out;

  ASSERT_EQ(RunRivo("collect --machines 1,9" + common).status, 1);
  const Ran failed = RunRivo("runs --store " + store_.Location() + " --format jsonl");
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_NE(failed.err.find("the last pass of line A was not complete"), std::string::npos) << failed.err;
  std::istringstream lines(failed.out);
  std::vector<nlohmann::json> runs;
  for (std::string line; std::getline(lines, line);) runs.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["outcome"], "failed");
  EXPECT_EQ(runs[1]["outcome"], "complete");
  EXPECT_EQ(runs[1]["records"], 8);
  EXPECT_EQ(runs[0]["lines"][0]["machines"][1]["count"], nullptr);
  EXPECT_EQ(runs[0]["site"], "command line");
}

}  // namespace
}  // namespace rivo::testkit
