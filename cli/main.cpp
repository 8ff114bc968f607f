// rivo: the control from a terminal or a script.
//   rivo exec [--max-line BYTES] < calls.jsonl  calls from JSON lines
//   rivo collect site.toml                  a site's records into the store
//   rivo records --machine 3 --format jsonl stored records out
//   rivo serve --store records.db           the site console in a browser
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "cli/collect_command.h"
#include "cli/exec_session.h"
#include "cli/port_options.h"
#include "control/host/host_seams.h"

namespace {

// The largest --max-line: 4 GiB, or what a size_t holds in a 32-bit build.
constexpr size_t kLongestLineCap =
    static_cast<size_t>(std::min<uint64_t>(uint64_t{1} << 32, std::numeric_limits<size_t>::max()));

int Exec(const rivo::cli::ExecOptions& options) {
  // Standard input is read byte by byte; without the C streams' locking per byte.
  std::ios::sync_with_stdio(false);
  std::string error;
  auto control = rivo::CreateObject(rivo::kClassName, &error);
  if (!control) {
    std::fprintf(stderr, "rivo: %s\n", error.c_str());
    return 1;
  }
  return rivo::cli::RunExec(*control, std::cin, std::cout, options);
}

}  // namespace

int main(int argc, char** argv) {
  // A console has no message queue to pump; run-time errors of card calls go to stderr.
  rivo::host::SetCriticalMessage([](const std::string& text) { std::fprintf(stderr, "rivo: %s\n", text.c_str()); });

  CLI::App app{"rivo: drives card-operated water controllers over a serial line"};
  app.require_subcommand(1);
  std::function<int()> run;
  rivo::cli::ExecOptions exec_options;
  auto* exec =
      app.add_subcommand("exec",
                         "reads JSON lines such as [\"OpenComm\", 1, 9600] on standard input and writes one JSON line "
                         "per call: {\"result\": R, \"args\": [...], \"ms\": T} or {\"error\": \"...\"}");
  exec->add_option("--max-line", exec_options.max_line_bytes,
                   "longest input line taken, in bytes; a longer one is answered with an error and skipped")
      ->check(CLI::Range(size_t{1}, kLongestLineCap))
      ->capture_default_str();
  // Per-port link settings (cli/port_options.h), each option repeatable.
  std::vector<std::string> fast_ports, echo_ports, gaps, frame_checks, devices;
  exec->add_option("--fast", fast_ports, "fast exchanges on port N (sets RIVO_COM<N>_FAST=1)");
  exec->add_option("--echo", echo_ports, "drop the request's echo on port N (sets RIVO_COM<N>_ECHO=1)");
  exec->add_option("--gap", gaps, "N=MS: idle time that ends a reply on port N in fast mode (sets RIVO_COM<N>_GAP_MS)");
  exec->add_option("--frame-check", frame_checks,
                   "N=on|off|auto: read replies on port N as frames (sets RIVO_COM<N>_FRAME_CHECK)");
  exec->add_option(
      "--device", devices,
      "N=DEVICE: the device of port N, a path or tcp://HOST:PORT or rfc2217://HOST:PORT (sets RIVO_COM<N>)");
  exec->callback([&] {
    std::vector<std::string> port_args;
    for (const auto& d : devices) port_args.insert(port_args.end(), {"--device", d});
    for (const auto& p : fast_ports) port_args.insert(port_args.end(), {"--fast", p});
    for (const auto& p : echo_ports) port_args.insert(port_args.end(), {"--echo", p});
    for (const auto& g : gaps) port_args.insert(port_args.end(), {"--gap", g});
    for (const auto& c : frame_checks) port_args.insert(port_args.end(), {"--frame-check", c});
    if (const std::string bad = rivo::cli::ApplyPortOptions(port_args); !bad.empty()) {
      run = [bad] {
        std::fprintf(stderr, "rivo: %s\n", bad.c_str());
        return 2;
      };
      return;
    }
    run = [&exec_options] { return Exec(exec_options); };
  });
  rivo::cli::AddCollectCommand(app, run);
  rivo::cli::AddRecordsCommand(app, run);
  rivo::cli::AddRunsCommand(app, run);
  rivo::cli::AddServeCommand(app, run);
  app.footer(
      "environment: RIVO_COM<n> (device of port n: a path, tcp://HOST:PORT or rfc2217://HOST:PORT), RIVO_COM<n>_FAST, "
      "RIVO_COM<n>_ECHO, "
      "RIVO_COM<n>_GAP_MS, RIVO_COM<n>_FRAME_CHECK (as exec's options), RIVO_TRACE (frame trace file), "
      "RIVO_READER_LIB (card reader library)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return run ? run() : 2;
}
