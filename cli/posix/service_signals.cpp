#include "cli/service_signals.h"

#include <signal.h>

namespace rivo::cli {
namespace {

ServiceSignals signals;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnSignal(int number) {
  if (number == SIGHUP) {
    signals.reread = true;
  } else {
    signals.stop = true;
  }
}

}  // namespace

ServiceSignals& CatchServiceSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the signal carry on: the flags are looked at between
  // steps, and every wait is short (a serial read's, or a fifth of a second).
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
  return signals;
}

}  // namespace rivo::cli
