// `rivo collect`, `rivo records` and `rivo serve` on the command line (collect/ and
// serve/ do the work).
#pragma once

#include <CLI/CLI.hpp>

namespace rivo::cli {

// Adds the subcommand; `run` is set to what main calls when it was chosen, which
// returns the exit status.
void AddCollectCommand(CLI::App& app, std::function<int()>& run);
void AddRecordsCommand(CLI::App& app, std::function<int()>& run);
void AddRunsCommand(CLI::App& app, std::function<int()>& run);
void AddServeCommand(CLI::App& app, std::function<int()>& run);

}  // namespace rivo::cli
