// The signals `rivo collect` takes while it runs: SIGTERM and SIGINT (Ctrl-C) ask it
// to stop (the run ends cleanly, see collect/line_worker.h), SIGHUP to read its site
// file again before the next pass. On Windows, Ctrl-C and Ctrl-Break stop it.
#pragma once

#include <atomic>

namespace rivo::cli {

struct ServiceSignals {
  std::atomic<bool> stop{false};
  std::atomic<bool> reread{false};
};

// Installs the handlers, which set these flags, for the rest of the process.
ServiceSignals& CatchServiceSignals();

}  // namespace rivo::cli
