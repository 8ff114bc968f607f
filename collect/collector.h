// `rivo collect` as a library call: every line of a site at once, one worker thread
// per line (collect/line_worker.h), and the run's summary when all are done.
#pragma once

#include <string>

#include "collect/line_worker.h"
#include "collect/progress.h"
#include "collect/site.h"
#include "collect/summary.h"

namespace rivo::collect {

// Lines named by a device path are given free port numbers, their RIVO_COM<n> set
// before any worker starts. The store must be usable (see PrepareStore).
RunSummary Collect(const Site& site, const RunOptions& options, ProgressSink& progress);

// Opens the store once (making its tables) so that a wrong location is reported
// before anything is read: "" when it is usable, else why not.
std::string PrepareStore(const std::string& location);

}  // namespace rivo::collect
