/*
 * Loops hooks.pass, timing each wait from the pass's start on the host clock, and sleeps in short
 * slices so a stop request is seen quickly.
 */
#include "collect/repeat.h"

#include <algorithm>

#include "control/host/host_seams.h"

namespace rivo::collect {

int RunEvery(const RepeatHooks& hooks) {
  int passes = 0;
  while (!hooks.stopping()) {
    const double started = host::Now();
    hooks.pass();
    ++passes;
    const double next = started + hooks.every();
    if (host::Now() > next) {
      if (!hooks.stopping() && hooks.overran) hooks.overran(host::Now() - next);
      continue;
    }
    // With 10 s left it sleeps at most kStopLatency at a time, so it wakes about 50 times and
    // checks stopping each time.
    for (double left = next - host::Now(); left > 0 && !hooks.stopping(); left = next - host::Now()) {
      host::Sleep(std::min(left, kStopLatency));
    }
  }
  return passes;
}

}  // namespace rivo::collect
