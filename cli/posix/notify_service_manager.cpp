#include <systemd/sd-daemon.h>

#include "cli/service_manager.h"

namespace rivo::cli {

bool NotifyServiceManager(const std::string& state) {
  // sd_notify sends one datagram to the socket NOTIFY_SOCKET names; 0 without one.
  return sd_notify(0, state.c_str()) > 0;
}

double ServiceWatchdogSeconds() {
  // > 0 when WATCHDOG_USEC is set (and WATCHDOG_PID, when set, is this process).
  uint64_t usec = 0;
  return sd_watchdog_enabled(0, &usec) > 0 ? static_cast<double>(usec) / 1e6 : 0;
}

}  // namespace rivo::cli
