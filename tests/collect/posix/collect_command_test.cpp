// `rivo collect` and `rivo records` as an operator runs them: the summary on standard
// output, the exit status, one clear line for a mistake and nothing read after it.
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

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
       "cannot open the store /proc/no/records.db"},
      {"records --store " + store_.Location() + " --from 2026-13", "is not a date"},
      {"collect --port 1 --machines 1 --clear some", "--clear"},
  };
  for (const Case& c : cases) {
    const Ran r = RunRivo(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args << "\n" << r.out;
  }
  EXPECT_EQ(RecordReads("A"), 0) << "nothing was sent to the line";
  std::filesystem::remove(site);
}

}  // namespace
}  // namespace rivo::testkit
