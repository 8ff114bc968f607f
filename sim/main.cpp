// rivo-sim: runs a simulated controller line until SIGINT or SIGTERM.
// Prints the device path (and publishes --link) before it serves, so a script can wait
// for either; on any failure prints one line to stderr and exits 1.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/line.h"

int main(int argc, char** argv) {
  rivo::sim::LineOptions options;
  // A long run with an auto-restart loop on the other end keeps the log bounded.
  options.log_memory_limit = 10000;
  std::string message;
  const std::vector<std::string> args(argv + 1, argv + argc);
  switch (rivo::sim::ParseCommandLine(args, options, message)) {
    case rivo::sim::CommandLineOutcome::kHelp: std::fputs(message.c_str(), stdout); return 0;
    case rivo::sim::CommandLineOutcome::kError: std::fprintf(stderr, "rivo-sim: %s\n", message.c_str()); return 1;
    case rivo::sim::CommandLineOutcome::kRun: break;
  }

  // Signals are taken by sigwait below, never by a handler on the serving thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  rivo::sim::Line line(options);
  if (!line.Start()) {
    std::fprintf(stderr, "rivo-sim: %s\n", line.Error().c_str());
    return 1;
  }
  std::printf("%s\n", line.SlavePath().c_str());
  std::fflush(stdout);

  const timespec tick{0, 200 * 1000 * 1000};
  while (line.Running()) {
    if (sigtimedwait(&stop_signals, nullptr, &tick) > 0) break;
  }
  const bool vanished = line.Vanished();
  line.Stop();
  if (vanished) std::fprintf(stderr, "rivo-sim: the device vanished (fault), as asked\n");
  return 0;
}
