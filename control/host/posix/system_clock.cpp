// The real clock on POSIX systems: CLOCK_MONOTONIC, which no change of the wall
// clock moves, and nanosleep.
#include <cerrno>
#include <ctime>

#include "control/host/host_seams.h"

namespace rivo::host {
namespace {

class MonotonicClock final : public Clock {
 public:
  double Now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  void Sleep(double seconds) override {
    if (!(seconds > 0)) return;
    timespec req{};
    req.tv_sec = static_cast<time_t>(seconds);
    req.tv_nsec = static_cast<long>((seconds - static_cast<double>(req.tv_sec)) * 1e9);
    // A signal cuts nanosleep short; sleep the rest.
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace rivo::host
