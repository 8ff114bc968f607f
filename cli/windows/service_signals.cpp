#include "cli/service_signals.h"

#include <csignal>

namespace rivo::cli {
namespace {

ServiceSignals signals;

void OnSignal(int number) {
  signals.stop = true;
  // The C runtime puts the default action back before calling a handler.
  std::signal(number, OnSignal);
}

}  // namespace

ServiceSignals& CatchServiceSignals() {
  for (int number : {SIGINT, SIGTERM, SIGBREAK}) std::signal(number, OnSignal);
  return signals;
}

}  // namespace rivo::cli
