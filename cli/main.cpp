// rivo: the control from a terminal or a script.
//   rivo exec < calls.jsonl
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/exec_session.h"
#include "cli/port_options.h"
#include "control/host/host_seams.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: rivo exec [--fast N] [--echo N] [--gap N=MS] ...\n"
               "  reads JSON lines such as [\"OpenComm\", 1, 9600] on standard input and writes one\n"
               "  JSON line per call: {\"result\": R, \"args\": [...], \"ms\": T} or {\"error\": \"...\"}\n"
               "  --fast N: fast exchanges on port N; --echo N: drop the request's echo on port N;\n"
               "  --gap N=MS: idle time that ends a reply on port N in fast mode\n"
               "environment: RIVO_COM<n> (device of port n), RIVO_COM<n>_FAST, RIVO_COM<n>_ECHO,\n"
               "  RIVO_COM<n>_GAP_MS (as the options), RIVO_TRACE (frame trace file),\n"
               "  RIVO_READER_LIB (card reader library)\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "exec") {
    Usage();
    return 2;
  }
  if (const std::string bad = rivo::cli::ApplyPortOptions({argv + 2, argv + argc}); !bad.empty()) {
    std::fprintf(stderr, "rivo: %s\n", bad.c_str());
    Usage();
    return 2;
  }
  // A console has no message queue to pump; run-time errors of card calls go to stderr.
  rivo::host::SetCriticalMessage([](const std::string& text) { std::fprintf(stderr, "rivo: %s\n", text.c_str()); });
  std::string error;
  auto control = rivo::CreateObject("VOLSTEN.CRivo", &error);
  if (!control) {
    std::fprintf(stderr, "rivo: %s\n", error.c_str());
    return 1;
  }
  return rivo::cli::RunExec(*control, std::cin, std::cout);
}
