#include "cli/service_log.h"

namespace rivo::cli {

// Windows has no journal.
bool StandardErrorIsJournal() { return false; }

}  // namespace rivo::cli
