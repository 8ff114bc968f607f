// rivo exec on input a script should never send but a broken or hostile one may:
// each bad line is one short error line, and the run goes on with the next line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "cli/exec_session.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace rivo::cli {
namespace {

using nlohmann::json;

// Members are built in declaration order, so the scripted port is installed as the platform before
// the control object is created against it; port.writes records anything the control sends.
class ExecHostileInput : public ::testing::Test {
 protected:
  // Runs the lines (each followed by a newline) and returns the answers, each parsed.
  std::vector<json> Run(const std::string& input, const ExecOptions& options = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    // The run exits with 0 even though bad lines were fed to it.
    EXPECT_EQ(RunExec(*control, in, out, options), 0);
    std::vector<json> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LT(line.size(), 400u) << "an error line stays short";
      // Each answer must be one short JSON line.
      answers.push_back(json::parse(line));  // throws, failing the test, on a line that is not JSON
    }
    return answers;
  }

  testkit::VirtualTime time;
  testkit::ScriptedPort port;
  testkit::ScopedPlatform use{&port};
  std::unique_ptr<DispatchObject> control = CreateObject("VOLSTEN.CRivo");
};

struct BadLine {
  const char* what;
  std::string line;
  const char* error_has;  // a piece the error text must hold
};

// Wraps `levels` empty nested arrays as CloseComm's argument: Deep(2) gives ["CloseComm", [[]]].
// Counting the outer call array, the nesting depth is levels + 1.
std::string Deep(int levels) { return "[\"CloseComm\", " + std::string(levels, '[') + std::string(levels, ']') + "]"; }

// DeepObject(2) gives ["CloseComm", {"a": {"a": 1}}].
std::string DeepObject(int levels) {
  std::string line = "[\"CloseComm\", ";
  for (int i = 0; i < levels; ++i) line += "{\"a\": ";
  return line + "1" + std::string(levels, '}') + "]";
}

// In the number cases the error must repeat the offending number as written. Deep(kMaxNesting)
// nests kMaxNesting + 1 arrays in all, one past the limit. The NUL cases build std::string with an
// explicit length, so the embedded NUL is kept instead of ending the literal.
const std::vector<BadLine> kBadLines = {
    {"invalid UTF-8 in the member name", "[\"Close\xff\xfe\x43omm\", 1]", "malformed JSON"},
    {"invalid UTF-8 in a text argument", "[\"CretaeUserCard\", 1, \"1\xc3\", 5]", "malformed JSON"},
    {"invalid UTF-8 outside any string", "\xff\xff\xff", "malformed JSON"},
    {"nesting 100000 levels deep", Deep(100000), "nest"},
    {"nesting just beyond the limit", Deep(kMaxNesting), "nest"},
    {"deeply nested object", DeepObject(50000), "nest"},
    {"2^64 - 1 for a 32-bit property", "[\"Delaytime\", 18446744073709551615]", "18446744073709551615"},
    {"2^63 for a 32-bit property", "[\"Delaytime\", 9223372036854775808]", "9223372036854775808"},
    {"-2^63 for a 16-bit port", "[\"CloseComm\", -9223372036854775808]", "-9223372036854775808"},
    {"2^40 for a byte array element", "[\"GetMachineParms\", 1, 1, [1099511627776]]", "1099511627776"},
    {"a float beyond a double", "[\"Delaytime\", 1e400]", "1e400"},
    {"a NUL inside the line", std::string("[\"CloseComm\", 1]\0 [\"OpenComm\", 1, 9600]", 40), "NUL"},
    {"a NUL inside a string", std::string("[\"Close\0Comm\", 1]", 17), "NUL"},
};

class ExecBadLine : public ExecHostileInput, public ::testing::WithParamInterface<BadLine> {};

TEST_P(ExecBadLine, AnswersOneErrorLineAndGoesOn) {
  const BadLine& c = GetParam();
  // Each bad line is followed by a bare Delaytime read, whose result 5 shows that a refused
  // Delaytime setter left the property unchanged.
  const std::vector<json> answers = Run(c.line + "\n[\"Delaytime\"]\n");
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0].contains("error")) << answers[0].dump();
  EXPECT_NE(answers[0]["error"].get<std::string>().find(c.error_has), std::string::npos) << answers[0].dump();
  EXPECT_EQ(answers[1]["result"], 5) << "the next line runs, and the bad one changed nothing";
  EXPECT_TRUE(port.writes.empty()) << "a refused line sends nothing";
}

// Test names are built from the parameter index, because the descriptions hold spaces that gtest
// does not allow in names.
INSTANTIATE_TEST_SUITE_P(Lines, ExecBadLine, ::testing::ValuesIn(kBadLines),
                         [](const auto& p) { return "case" + std::to_string(p.index); });

// 2147483647 and -2147483648 are the int32 limits; each is set and read straight back unchanged.
TEST_F(ExecHostileInput, NumbersThatFitStillPass) {
  // The edges of the accepted ranges, and a deepest allowed call, are not refused.
  const std::vector<json> answers =
      Run("[\"Delaytime\", 2147483647]\n[\"Delaytime\"]\n[\"Delaytime\", -2147483648]\n[\"Delaytime\"]\n" +
          std::string("[\"GetMachineParms\", 1, 1, [1, 2]]\n"));
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[1]["result"], 2147483647);
  EXPECT_EQ(answers[3]["result"], -2147483648);
  EXPECT_FALSE(answers[4].contains("error")) << answers[4].dump();
}

TEST_F(ExecHostileInput, AnOverlongLineIsOneShortErrorAndTheNextLineRuns) {
  ExecOptions options;
  options.max_line_bytes = 1000;
  // fits is the 16-byte call plus 984 spaces, exactly the 1000-byte limit; overlong is 5016 bytes
  // and must not run, so Delaytime stays 3.
  const std::string fits = "[\"Delaytime\", 3]" + std::string(1000 - 16, ' ');
  ASSERT_EQ(fits.size(), 1000u);
  const std::string overlong = "[\"Delaytime\", 7]" + std::string(5000, ' ');
  const std::vector<json> answers =
      Run(fits + "\n" + overlong + "\n[\"Delaytime\"]\n" + std::string(3000, 'x'), options);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0]["result"], nullptr) << "a line of exactly the limit runs";
  ASSERT_TRUE(answers[1].contains("error"));
  EXPECT_NE(answers[1]["error"].get<std::string>().find("1000"), std::string::npos) << "names the limit";
  EXPECT_EQ(answers[2]["result"], 3) << "the overlong line was skipped whole, not run in part";
  EXPECT_TRUE(answers[3].contains("error")) << "an overlong last line without a newline";
}

TEST_F(ExecHostileInput, ALongMalformedLineIsNotEchoedWhole) {
  // The 100000-byte malformed line gets one error answer; Run's 400-byte check on each output line
  // is what shows the line was not echoed whole.
  const std::vector<json> answers = Run("[\"Delaytime\" " + std::string(100000, 'z') + "\n");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].contains("error"));
}

}  // namespace
}  // namespace rivo::cli
