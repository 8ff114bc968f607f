// `rivo collect` running unattended: with an interval (`--every 15m`, or `every` in the
// site file's [collect]) it runs a pass, then the next one that long after the last
// one started (collect/repeat.h), until SIGTERM or SIGINT. Each pass prints its
// JSON summary on standard output and one log line on standard error.
//   - a stop ends the pass in hand cleanly (collect/line_worker.h) and the program
//     with status 0;
//   - SIGHUP: the site file is read again before the next pass; a broken file is
//     reported and the one in use is kept;
//   - a store that fails fails that pass only: the next pass tries again;
//   - under systemd (Type=notify) it says when it is ready, each pass's figures as
//     its status, and feeds the watchdog while it lives (cli/service_manager.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/service_signals.h"
#include "collect/line_worker.h"
#include "collect/site.h"
#include "collect/summary.h"

namespace rivo::cli {

struct ServicePlan {
  double every = 0;             // seconds from one pass's start to the next's
  bool every_is_fixed = false;  // given on the command line: a reread site file keeps it
  std::string site_file;        // "" when the line comes from the command line
  // The run's settings for a site (the command line's over the site file's).
  std::function<collect::RunOptions(const collect::Site&)> options;
};

// One pass over every line of `site`: its progress on standard error, its summary
// on standard output. `alive` is called at every sign of progress (may be empty).
collect::RunSummary RunPass(const collect::Site& site, const collect::RunOptions& options,
                            const std::function<void()>& alive = nullptr);

// Passes until a stop; the exit status (0).
int RunService(collect::Site site, const ServicePlan& plan, ServiceSignals& signals);

}  // namespace rivo::cli
