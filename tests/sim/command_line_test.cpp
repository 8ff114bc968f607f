// The program's options, and the machine lists they take.
#include "sim/command_line.h"

#include <gtest/gtest.h>

#include "sim/machine_list.h"

namespace rivo::sim {
namespace {

// The parser expands ranges, drops duplicates and returns the numbers sorted, so "7,1-2,2" gives
// {1, 2, 7}. The accepted numbers run from 1 to 255.
TEST(MachineList, RangesAndSingles) {
  std::string error;
  EXPECT_EQ(ParseMachineList("1-3,7", error), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(ParseMachineList("7,1-2,2", error), (std::vector<int>{1, 2, 7}));
  EXPECT_EQ(ParseMachineList("255", error), (std::vector<int>{255}));
  // Each refused text is tried in turn: empty, zero, above 255, a reversed range, a trailing
  // comma, letters, an open range, a negative number, a doubled dash and a space separator. The
  // text is streamed so a failure names the input.
  for (const char* bad : {"", "0", "256", "3-1", "1,", "a", "1-", "-2", "1--3", "1 2"}) {
    EXPECT_FALSE(ParseMachineList(bad, error).has_value()) << bad;
  }
}

// Takes the arguments by value so that a braced list of strings in a test builds the vector in
// place.
CommandLineOutcome Parse(std::vector<std::string> args, LineOptions& options, std::string& message) {
  return ParseCommandLine(args, options, message);
}

// --answer-delay-ms is given twice on purpose. A bare number sets the delay for the whole line,
// and "2:40" sets only machine 2's delay; both must survive together.
TEST(CommandLine, FullSetOfOptions) {
  LineOptions o;
  std::string message;
  // clang-format off
  ASSERT_EQ(Parse({"--machines", "1-3,7", "--generation", "old", "--records", "25", "--charger", "2,7", "--baud",
                   "115200", "--answer-delay-ms", "5", "--answer-delay-ms", "2:40", "--traffic", "2.5", "--seed", "9",
                   "--fault", "drop=0.2", "--fault", "3:silent", "--late-ms", "900", "--split-gap-ms", "80", "--clock",
                   "2011-12-19 08:05:03", "--log", "/tmp/x.jsonl", "--link", "/tmp/com1", "--no-pacing"},
                  o, message),
            CommandLineOutcome::kRun)
      << message;
  // clang-format on
  EXPECT_EQ(o.machines, (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(o.generation, Generation::kOld);
  EXPECT_EQ(o.records, 25);
  EXPECT_EQ(o.charger_machines, (std::vector<int>{2, 7}));
  EXPECT_EQ(o.baud, 115200);
  // --no-pacing takes no value and only clears the pacing flag.
  EXPECT_FALSE(o.pacing);
  EXPECT_EQ(o.answer_delay, std::chrono::milliseconds(5));
  EXPECT_EQ(o.machine_answer_delay.at(2), std::chrono::milliseconds(40));
  // The --traffic value is read in seconds with a fraction, so "2.5" becomes 2500 ms.
  EXPECT_EQ(o.traffic, std::chrono::milliseconds(2500));
  EXPECT_EQ(o.seed, 9u);
  ASSERT_EQ(o.faults.size(), 2u);
  // The second --fault, "3:silent", keeps its machine prefix as a one-machine list.
  EXPECT_EQ(o.faults[1].machines, (std::vector<int>{3}));
  EXPECT_EQ(o.late_by, std::chrono::milliseconds(900));
  EXPECT_EQ(o.split_gap, std::chrono::milliseconds(80));
  // The single --clock argument holds a date and a time separated by a space. It fills all six
  // CivilTime fields.
  EXPECT_EQ(o.clock_start, (CivilTime{2011, 12, 19, 8, 5, 3}));
  EXPECT_EQ(o.log_file, "/tmp/x.jsonl");
  EXPECT_EQ(o.link, "/tmp/com1");
}

// Each refusal must come back as kError with a message that is not empty and fits on one line, so
// the caller can print it as it is.
TEST(CommandLine, RefusalsAreOneLineNamingTheProblem) {
  // clang-format off
  const std::vector<std::vector<std::string>> bad{
      {"--machines", "0-2"},        {"--generation", "mid"},       {"--records", "70000"},
      {"--charger", "9"},           {"--baud", "0"},               {"--answer-delay-ms", "x"},
      {"--answer-delay-ms", "9:5"}, {"--fault", "drop=2"},         {"--fault", "5:silent"},
      {"--clock", "2011-13-01 00:00:00"}, {"--traffic", "-1"},     {"--frobnicate"}};
  // clang-format on
  for (const auto& args : bad) {
    // The options and message are fresh for each case, so nothing left over from one refusal can
    // hide the next.
    LineOptions o;
    std::string message;
    EXPECT_EQ(Parse(args, o, message), CommandLineOutcome::kError) << args[0];
    EXPECT_FALSE(message.empty()) << args[0];
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(CommandLine, Help) {
  LineOptions o;
  std::string message;
  // --help is not an error: it returns kHelp with usage text that names the options.
  EXPECT_EQ(Parse({"--help"}, o, message), CommandLineOutcome::kHelp);
  EXPECT_NE(message.find("--machines"), std::string::npos);
}

}  // namespace
}  // namespace rivo::sim
