// rivo: the control from a terminal or a script.
//   rivo exec [--max-line BYTES] < calls.jsonl
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/exec_session.h"
#include "control/host/host_seams.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: rivo exec [--max-line BYTES]\n"
               "  reads JSON lines such as [\"OpenComm\", 1, 9600] on standard input and writes one\n"
               "  JSON line per call: {\"result\": R, \"args\": [...], \"ms\": T} or {\"error\": \"...\"}\n"
               "  --max-line: longest line taken (default 1048576); a longer one is skipped with an error\n"
               "environment: RIVO_COM<n> (device of port n), RIVO_TRACE (frame trace file),\n"
               "  RIVO_READER_LIB (card reader library)\n");
}

// A whole number of bytes, at least 1; false for anything else.
bool ParseByteCount(const char* text, size_t& bytes) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || value == 0) return false;
  bytes = static_cast<size_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  rivo::cli::ExecOptions options;
  const bool with_limit = argc == 4 && std::string(argv[2]) == "--max-line";
  if (argc < 2 || std::string(argv[1]) != "exec" || !(argc == 2 || with_limit) ||
      (with_limit && !ParseByteCount(argv[3], options.max_line_bytes))) {
    Usage();
    return 2;
  }
  // Standard input is read byte by byte; without the C streams' locking per byte.
  std::ios::sync_with_stdio(false);
  // A console has no message queue to pump; run-time errors of card calls go to stderr.
  rivo::host::SetCriticalMessage([](const std::string& text) { std::fprintf(stderr, "rivo: %s\n", text.c_str()); });
  std::string error;
  auto control = rivo::CreateObject("VOLSTEN.CRivo", &error);
  if (!control) {
    std::fprintf(stderr, "rivo: %s\n", error.c_str());
    return 1;
  }
  return rivo::cli::RunExec(*control, std::cin, std::cout, options);
}
