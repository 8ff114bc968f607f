#include "control/host/host_seams.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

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

thread_local MessagePump tl_pump;
thread_local CriticalMessage tl_critical;
thread_local Clock* tl_clock = nullptr;

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

void SetMessagePump(MessagePump pump) { tl_pump = std::move(pump); }
void SetCriticalMessage(CriticalMessage show) { tl_critical = std::move(show); }
void SetClock(Clock* clock) { tl_clock = clock; }

void PumpMessages() {
  if (tl_pump) tl_pump();
}

void ShowCritical(const std::string& text) {
  if (tl_critical) {
    tl_critical(text);
  } else {
    std::fprintf(stderr, "rivo: %s\n", text.c_str());
  }
}

double Now() { return (tl_clock ? *tl_clock : SystemClock()).Now(); }
void Sleep(double seconds) { (tl_clock ? *tl_clock : SystemClock()).Sleep(seconds); }

ScopedClock::ScopedClock(Clock* clock) : previous_(tl_clock) { tl_clock = clock; }
ScopedClock::~ScopedClock() { tl_clock = previous_; }

}  // namespace rivo::host
