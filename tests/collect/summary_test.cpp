// The run's JSON summary is printed whatever bytes its texts carry: an error can quote
// a device path or a store's message, and neither need be valid UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "collect/summary.h"

namespace rivo::collect {
namespace {

// Each of the two texts holds bytes that are not valid UTF-8 (a stray 0xFF 0xFE pair, and a lone
// lead byte 0xC3 at the end); ToJson must not throw and must give text the parser accepts.
TEST(RunSummaryJson, TextsThatAreNotUtf8StillGiveAWholeSummary) {
  RunSummary run;
  LineSummary line;
  line.line = "A";
  line.error = "cannot open /dev/tty\xff\xfe: No such file or directory";
  MachineSummary m;
  m.machine = 3;
  m.error = "not read: \xc3";
  line.machines.push_back(m);
  run.lines.push_back(line);

  std::string text;
  ASSERT_NO_THROW(text = run.ToJson());
  const auto parsed = nlohmann::json::parse(text);
  // A line that carries an error makes the run not complete, as the "a line's error" case of the
  // outcome test also shows.
  EXPECT_FALSE(parsed["complete"].get<bool>());
  // Each invalid byte becomes its own UTF-8 replacement character (EF BF BD), so the two bad bytes
  // give two of them and the rest of the text is kept.
  EXPECT_EQ(parsed["lines"][0]["error"], "cannot open /dev/tty\xef\xbf\xbd\xef\xbf\xbd: No such file or directory");
  EXPECT_EQ(parsed["lines"][0]["machines"][0]["machine"], 3);
}

// The table shows the order of precedence: stop wins over everything, even over a gap; then any
// line or machine error, or a count not read, gives "failed"; then a missing position gives
// "missing"; otherwise, including a run with no lines, the outcome is "complete".
TEST(RunSummaryOutcome, StoppedThenFailedThenMissingThenComplete) {
  MachineSummary whole;
  whole.count = 3;
  MachineSummary gaps = whole;
  gaps.missing = {2};
  // This summary is left at its defaults, which the "a count not read" case expects to count as
  // failed.
  MachineSummary no_count;
  MachineSummary cleared_unknown = whole;
  cleared_unknown.error = "resetting the record flags got no answer";
  struct Case {
    const char* name;
    std::vector<LineSummary> lines;
    bool stopped;
    const char* outcome;
  } cases[] = {
      {"every record stored", {{"A", "", {whole, whole}}}, false, "complete"},
      {"no lines", {}, false, "complete"},
      {"a position missing", {{"A", "", {whole, gaps}}}, false, "missing"},
      {"a count not read", {{"A", "", {gaps, no_count}}}, false, "failed"},
      {"a machine's error", {{"A", "", {cleared_unknown}}}, false, "failed"},
      {"a line's error", {{"A", "", {whole}}, {"B", "the store failed: disk full", {}}}, false, "failed"},
      {"asked to stop", {{"A", "", {gaps}}}, true, "stopped"},
  };
  for (const Case& c : cases) {
    RunSummary run;
    run.lines = c.lines;
    run.stopped = c.stopped;
    EXPECT_EQ(run.Outcome(), c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace rivo::collect
