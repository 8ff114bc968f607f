// rivo exec: JSON lines in, one JSON line per call out.
#include "cli/exec_session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace rivo::cli {
namespace {

using nlohmann::json;

// Same platform setup as the hostile-input fixture. Call runs one line through ExecLine, fails the
// test on an empty answer, and parses the rest.
class ExecSession : public ::testing::Test {
 protected:
  json Call(const std::string& line) {
    const std::string out = ExecLine(*control, line);
    EXPECT_FALSE(out.empty()) << line;
    return json::parse(out);
  }

  testkit::VirtualTime time;
  testkit::ScriptedPort port;
  testkit::ScopedPlatform use{&port};
  std::unique_ptr<DispatchObject> control = CreateObject("VOLSTEN.CRivo");
};

TEST_F(ExecSession, CallsReturnResultArgsAndTime) {
  EXPECT_EQ(Call(R"(["OpenComm", 4, 9600])")["result"], 0);
  Bytes count(22, 0);
  count[10] = 3;
  // After each write, the hook queues a 22-byte reply with byte 10 set to 3; GetRecordCount's
  // third argument comes back as 3.0.
  port.on_write = [&](const Bytes&) { port.ScriptReads({count}); };
  json r = Call(R"(["GetRecordCount", 4, 1, null])");
  EXPECT_EQ(r["result"], 0);
  EXPECT_EQ(r["args"], json::parse("[4, 1, 3.0]"));
  EXPECT_TRUE(r["ms"].is_number());

  // With the hook cleared no reply comes, so GetMachineParms times out with -1 and its array stays
  // empty.
  port.on_write = nullptr;
  // The setter answers with a null result, and the getter then returns the 1 just set.
  EXPECT_EQ(Call(R"(["Delaytime", 1])")["result"], nullptr);
  EXPECT_EQ(Call(R"(["Delaytime"])")["result"], 1);
  json parms = Call(R"(["GetMachineParms", 4, 11, []])");
  EXPECT_EQ(parms["result"], -1);
  EXPECT_EQ(parms["args"][2], json::array()) << "a timed-out call leaves its output alone";
  EXPECT_EQ(Call(R"(["CloseComm", 4])")["result"], 0);
}

TEST_F(ExecSession, DispatchErrorsAreErrorLinesAndTheRunGoesOn) {
  // clang-format off
  const char* bad[] = {
      R"(["NoSuchMember"])", R"(["CloseComm"])", R"(["CloseComm", 70000])", R"(["CloseComm", "abc"])",
      R"(not json)",         R"({"OpenComm": 1})", R"([])",                  R"(["GetMachineParms", 1, 1, [1, 300]])",
  };
  // clang-format on
  std::set<std::string> kinds;
  for (const char* line : bad) {
    json r = Call(line);
    ASSERT_TRUE(r.contains("error")) << line;
    // Only the first 8 characters of each error are compared, and at least 5 different prefixes
    // must appear; a valid CloseComm afterwards still returns 0.
    kinds.insert(r["error"].get<std::string>().substr(0, 8));
  }
  EXPECT_GE(kinds.size(), 5u) << "the kinds of error are told apart";
  EXPECT_EQ(Call(R"(["CloseComm", 9])")["result"], 0);
}

// Blank, all-space and #-comment lines give no output. In the stream below, five lines give three
// answers: the two Delaytime reads and the error for Nope.
TEST_F(ExecSession, SkipsBlankAndCommentLines) {
  EXPECT_EQ(ExecLine(*control, ""), "");
  EXPECT_EQ(ExecLine(*control, "   "), "");
  EXPECT_EQ(ExecLine(*control, "# a comment"), "");
  std::istringstream in("# calls\n[\"Delaytime\"]\n\n[\"Nope\"]\n[\"Delaytime\"]\n");
  std::ostringstream out;
  EXPECT_EQ(RunExec(*control, in, out), 0);
  std::istringstream lines(out.str());
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) ++n;
  EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace rivo::cli
