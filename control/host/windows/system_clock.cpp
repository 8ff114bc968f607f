// The real clock on Windows: the performance counter, which no change of the wall
// clock moves, and Sleep.
#include <windows.h>

#include <cmath>

#include "control/host/host_seams.h"

namespace rivo::host {
namespace {

class PerformanceClock final : public Clock {
 public:
  PerformanceClock() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);  // never fails on Windows XP and later
    ticks_per_second_ = static_cast<double>(frequency.QuadPart);
  }
  double Now() override {
    LARGE_INTEGER ticks{};
    QueryPerformanceCounter(&ticks);
    return static_cast<double>(ticks.QuadPart) / ticks_per_second_;
  }
  void Sleep(double seconds) override {
    if (!(seconds > 0)) return;
    // Sleep rounds down to the scheduler's tick; rounding the request up keeps a
    // wait from ending early, which a pass wait must never do.
    ::Sleep(static_cast<DWORD>(std::ceil(seconds * 1000.0)));
  }

 private:
  double ticks_per_second_ = 1.0;
};

}  // namespace

Clock& SystemClock() {
  static PerformanceClock clock;
  return clock;
}

}  // namespace rivo::host
