#include "cli/service_manager.h"

namespace rivo::cli {

// Windows has no systemd: nobody to tell.
bool NotifyServiceManager(const std::string&) { return false; }
double ServiceWatchdogSeconds() { return 0; }

}  // namespace rivo::cli
