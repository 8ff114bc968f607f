// `rivo` built without the collector (the Windows build without SQLite's source):
// neither `collect` nor `records` is offered, and `exec` works as everywhere.
#include <functional>

#include "cli/collect_command.h"

namespace rivo::cli {

void AddCollectCommand(CLI::App&, std::function<int()>&) {}
void AddRecordsCommand(CLI::App&, std::function<int()>&) {}
void AddRunsCommand(CLI::App&, std::function<int()>&) {}

}  // namespace rivo::cli
