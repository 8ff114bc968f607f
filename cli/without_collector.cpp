// `rivo` built without the collector (the Windows build, where its stores' libraries
// are not available): neither `collect`, `records` nor `serve` is offered, and `exec` works as
// everywhere.
#include <functional>

#include "cli/collect_command.h"

namespace rivo::cli {

void AddCollectCommand(CLI::App&, std::function<int()>&) {}
void AddRecordsCommand(CLI::App&, std::function<int()>&) {}
void AddServeCommand(CLI::App&, std::function<int()>&) {}

}  // namespace rivo::cli
