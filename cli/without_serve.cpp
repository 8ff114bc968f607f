// `rivo` built without the console (the Windows build): `serve` is not offered.
#include <functional>

#include "cli/collect_command.h"

namespace rivo::cli {

void AddServeCommand(CLI::App&, std::function<int()>&) {}

}  // namespace rivo::cli
