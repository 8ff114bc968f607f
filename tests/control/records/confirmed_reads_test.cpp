// The in-step rules on the virtual clock: a failed read is tried again at once, a
// stale one after the line is back in step, an implausible one needs a second
// agreeing read, and Resync waits until the last request is older than the longest
// a reply can be late.
#include "control/records/confirmed_reads.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/virtual_clock.h"

namespace rivo::testkit {
namespace {

using records::InStepReader;
using records::Judgement;

// Each read takes the next scripted answer ("" for none) and 0.1 s.
struct Script {
  explicit Script(std::deque<std::string> answers) : answers(std::move(answers)) {}
  InStepReader::ReadOnce Reader(VirtualClock& clock) {
    return [this, &clock]() -> std::optional<std::string> {
      ++reads;
      clock.Advance(0.1);
      if (answers.empty()) return std::nullopt;
      std::string a = answers.front();
      answers.pop_front();
      if (a.empty()) return std::nullopt;
      return a;
    };
  }
  std::deque<std::string> answers;
  int reads = 0;
};

// "stale:..." is stale, "odd:..." implausible; the key drops a trailing "|n".
Judgement Judge(const std::string& text) {
  if (text.rfind("stale:", 0) == 0) return Judgement::kStale;
  if (text.rfind("odd:", 0) == 0) return Judgement::kImplausible;
  return Judgement::kPlausible;
}
std::string Key(const std::string& text) { return text.substr(0, text.rfind('|')); }

struct ReadCase {
  const char* name;
  std::deque<std::string> answers;
  bool two;
  std::string expected;  // "" for nothing
  std::string why;
  int reads;
  bool waits;  // the line was brought back in step on the way
};

TEST(InStepReads, EachReadCountsOnlyAsFarAsItCanBeTrusted) {
  // clang-format off
  const ReadCase cases[] = {
      {"a plausible read", {"a|0"}, false, "a|0", "", 1, false},
      {"a failure is read again at once", {"", "a|1"}, false, "a|1", "", 2, false},
      {"a stale read is refused and read again in step", {"stale:b|0", "a|0"}, false, "a|0", "", 2, true},
      {"an implausible read needs a second one; the first is kept", {"odd:a|0", "odd:a|1"}, false, "odd:a|0", "", 2, false},
      {"two reads asked for", {"a|0", "b|0", "b|1"}, true, "b|0", "", 3, false},
      {"a stale read between two is no second opinion", {"odd:a|0", "stale:x", "odd:b|0", "odd:b|1"}, false, "odd:b|0", "", 4, true},
      {"nothing but failures", {"", "", "", "", ""}, false, "", "no reply", 5, false},
      {"nothing but stale replies", {"stale:b", "stale:c", "", "stale:b", "stale:d"}, false, "", "only stale replies", 5, true},
      {"no two agree", {"odd:a", "odd:b", "odd:c", "odd:d", "odd:e"}, false, "", "no two reads agreed", 5, false},
  };
  // clang-format on
  for (const ReadCase& c : cases) {
    VirtualTime time;
    InStepReader reader({5, 4});
    Script script(c.answers);
    const auto got = reader.Read(script.Reader(time.clock), Judge, Key, c.two);
    EXPECT_EQ(got.value_or(""), c.expected) << c.name;
    if (!got) EXPECT_EQ(reader.Why(), c.why) << c.name;
    EXPECT_EQ(script.reads, c.reads) << c.name;
    EXPECT_EQ(!time.clock.sleeps.empty(), c.waits) << c.name;
  }
}

TEST(InStepReads, ResyncWaitsOutTheLatestRequestWhileTheHostRuns) {
  VirtualTime time;
  InStepReader reader({5, 4});
  Script script({"", "a|0"});
  ASSERT_TRUE(reader.Read(script.Reader(time.clock), Judge, Key).has_value());
  EXPECT_FALSE(reader.InStep());
  const double last_request = time.clock.Now() - 0.1;
  reader.Resync();
  EXPECT_TRUE(reader.InStep());
  EXPECT_NEAR(time.clock.Now(), last_request + 4, 1e-9);
  EXPECT_GE(time.pumps, static_cast<int>(time.clock.sleeps.size())) << "the host's messages run before each sleep";
  for (double s : time.clock.sleeps) EXPECT_LE(s, 0.1 + 1e-9);
  // In step: nothing more to wait for.
  const double now = time.clock.Now();
  reader.Resync();
  EXPECT_EQ(time.clock.Now(), now);
}

TEST(InStepReads, ResyncWaitsUntilTheLineHasBeenQuietLongEnough) {
  // Replies queued behind a late one keep coming 1 s and 3.5 s after the last
  // request: the line is back in step only 4 s after the last of them.
  VirtualTime time;
  const double start = time.clock.Now();
  std::vector<double> arrivals = {start + 1.0, start + 3.5};
  auto drain = [&](double seconds) {
    const double from = time.clock.Now();
    time.clock.Sleep(seconds);
    bool came = false;
    for (double at : arrivals) came = came || (at > from && at <= time.clock.Now());
    return came;
  };
  InStepReader reader({5, 4}, nullptr, drain);
  reader.NoteRequest();
  reader.NoteFailure();
  reader.Resync();
  EXPECT_TRUE(reader.InStep());
  EXPECT_NEAR(time.clock.Now(), start + 3.5 + 4, 0.1 + 1e-9);
  EXPECT_GE(time.clock.Now(), start + 3.5 + 4 - 0.1);
}

}  // namespace
}  // namespace rivo::testkit
