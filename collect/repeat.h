// When the passes of a repeated collection (`rivo collect --every 15m`) start: the
// first at once, each next one `every` seconds after the one before it started (not
// after it ended, so passes keep to the clock); after a pass that took longer than
// that, the next starts at once. Time is the host clock's (a test's virtual clock).
#pragma once

#include <functional>

namespace rivo::collect {

struct RepeatHooks {
  // Seconds from a pass's start to the next one's; asked after each pass (a pass may
  // change it: a site file read again).
  std::function<double()> every;
  std::function<void()> pass;
  // A stop was asked for: no pass is started after it, and a wait ends within
  // kStopLatency seconds.
  std::function<bool()> stopping;
  // The pass that just ended took longer than `every`, by `over` seconds: the next
  // one starts at once.
  std::function<void(double over)> overran;
};

// How often a wait between passes looks at `stopping`.
inline constexpr double kStopLatency = 0.2;

// Runs passes until `stopping` says so; returns the number of passes run.
int RunEvery(const RepeatHooks& hooks);

}  // namespace rivo::collect
