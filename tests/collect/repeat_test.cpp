// Repeated collection keeps to the clock: each pass starts one interval after the one
// before it started; a pass longer than that is followed at once and said so; a stop
// ends the wait within kStopLatency and no pass starts after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "collect/repeat.h"
#include "tests/support/virtual_clock.h"

namespace rivo::testkit {
namespace {

// To the millisecond: waits in steps add up with the rounding of floating point.
double Ms(double seconds) { return std::round(seconds * 1000) / 1000; }

struct Schedule {
  const char* name;
  double every;
  std::vector<double> lasts;     // how long each pass takes
  std::vector<double> starts;    // when each pass starts (the first at 0)
  std::vector<double> overruns;  // by how much passes overran, in order
  double stop_at;                // when the stop is asked for
};

TEST(RepeatedCollection, PassesStartOneIntervalAfterTheLastStartUntilAStop) {
  // clang-format off
  const Schedule cases[] = {
      {"passes shorter than the interval", 900, {10, 200, 899}, {0, 900, 1800}, {}, 2000},
      {"a pass longer than the interval", 900, {10, 1000, 10, 10}, {0, 900, 1900, 2800}, {100}, 2900},
      {"a pass exactly as long", 60, {60, 1}, {0, 60}, {}, 100},
      {"a stop during the first pass", 60, {30}, {0}, {}, 10},
  };
  // clang-format on
  for (const Schedule& c : cases) {
    VirtualTime time;
    const double origin = time.clock.Now();
    std::vector<double> starts, overruns;
    bool stop = false;
    double stopped_at = -1;
    time.clock.on_sleep = [&](double now) {
      if (!stop && now - origin >= c.stop_at) {
        stop = true;
        stopped_at = now - origin;
      }
    };
    collect::RepeatHooks hooks;
    hooks.every = [&] { return c.every; };
    hooks.stopping = [&] { return stop; };
    hooks.overran = [&](double over) { overruns.push_back(Ms(over)); };
    hooks.pass = [&] {
      starts.push_back(Ms(time.clock.Now() - origin));
      const double last = starts.size() <= c.lasts.size() ? c.lasts[starts.size() - 1] : 1;
      // A pass's own waits are sleeps too: the stop can come during one.
      for (double left = last; left > 0; left -= 5) time.clock.Sleep(std::min(left, 5.0));
    };
    const int passes = collect::RunEvery(hooks);
    const double ended = time.clock.Now() - origin;
    EXPECT_EQ(starts, c.starts) << c.name;
    EXPECT_EQ(passes, static_cast<int>(c.starts.size())) << c.name;
    EXPECT_EQ(overruns, c.overruns) << c.name;
    ASSERT_GE(stopped_at, 0) << c.name;
    const double pass_end = c.starts.back() + c.lasts[c.starts.size() - 1];
    EXPECT_LE(ended, std::max(pass_end, stopped_at + collect::kStopLatency) + 1e-9)
        << c.name << ": the wait ends within kStopLatency of the stop";
  }
}

}  // namespace
}  // namespace rivo::testkit
