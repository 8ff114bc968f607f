// The options of the program rivo-sim, turned into LineOptions.
//
//   rivo-sim [--machines 1-3,7] [--generation new|old] [--records N] [--charger LIST]
//            [--baud N] [--no-pacing] [--answer-delay-ms [MACHINES:]MS]...
//            [--traffic SECONDS] [--seed N] [--fault [MACHINES:]KIND[=VALUE]]...
//            [--late-ms MS] [--split-gap-ms MS] [--clock "YYYY-MM-DD HH:MM:SS"]
//            [--log FILE] [--link PATH]
#pragma once

#include <string>
#include <vector>

#include "sim/line_options.h"

namespace rivo::sim {

enum class CommandLineOutcome {
  kRun,    // `options` is ready
  kHelp,   // `message` holds the help text; exit 0
  kError,  // `message` holds one line saying what is wrong; exit non-zero
};

// `args` without the program name.
CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args, LineOptions& options, std::string& message);

}  // namespace rivo::sim
