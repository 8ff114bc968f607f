/*
 * Keeps each thread's hooks in thread-local slots and routes pumping, critical messages and timing
 * through them, using a no-op pump, stderr and the system clock for an empty slot.
 */
#include "control/host/host_seams.h"

#include <cstdio>

namespace rivo::host {
namespace {

thread_local MessagePump tl_pump;
thread_local CriticalMessage tl_critical;
thread_local Clock* tl_clock = nullptr;

}  // namespace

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

// Keeps the thread's previous clock, even nullptr, so scopes nest and each restores its own.
ScopedClock::ScopedClock(Clock* clock) : previous_(tl_clock) { tl_clock = clock; }
ScopedClock::~ScopedClock() { tl_clock = previous_; }

}  // namespace rivo::host
