// The real clock on Windows: the performance counter, which no change of the wall
// clock moves, and Sleep.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "control/host/host_seams.h"
#include "control/host/time_units.h"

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
    // Sleep rounds down to the scheduler's tick; rounding the request up to whole
    // milliseconds keeps a wait from ending early, which a pass wait must never do
    // (never INFINITE, 0xFFFFFFFF).
    const int64_t ms = (Microseconds(seconds) + 999) / 1000;
    if (ms > 0) ::Sleep(static_cast<DWORD>(std::min<int64_t>(ms, 0xFFFFFFFE)));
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
