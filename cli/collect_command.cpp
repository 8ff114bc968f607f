/*
 * Parses `rivo collect` arguments into a CollectArgs, builds a site from either a site file or the
 * one-line options, and then either hands it to the repeating service, when an interval is set, or
 * runs a single pass. OptionsFor lays the command line's settings over the site's. It reaches the
 * service as a closure, so a site file read again on SIGHUP gets the same overrides.
 * AddCollectCommand binds the options into a shared CollectArgs, and its callback only sets `run`:
 * Collect runs after parsing, when main calls it. Argument, site and store problems found before
 * any pass return status 2.
 */
#include "cli/collect_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/collect_service.h"
#include "cli/service_signals.h"
#include "collect/collector.h"
#include "collect/host_facts.h"
#include "collect/interval.h"
#include "collect/site.h"
#include "control/serial/line_rates.h"
#include "control/serial/network_address.h"

namespace rivo::cli {
namespace {

// Zero or empty fields mean "not given": port 0 is no port, and delaytime 0, resync 0 and retries
// -1 leave the site's values in force, since the option ranges never produce these values.
struct CollectArgs {
  std::string site_file;
  std::string store;
  std::string line_name = "line";
  int port = 0;
  std::string device;
  int baud = serial::kDefaultBaud;
  std::string machines;
  std::string chargers;
  int delaytime = 0;
  int retries = -1;
  double resync = 0;
  std::string clear;
  bool reread = false;
  bool fast = false;
  std::string every;
};

// A site from the command line alone: one line.
std::optional<collect::Site> OneLineSite(const CollectArgs& a, std::string& error) {
  collect::Site site;
  site.source = "command line";
  collect::LineSpec line;
  line.name = a.line_name;
  line.port = a.port;
  line.device = a.device;
  line.baud = a.baud;
  line.fast = a.fast;
  // True both when neither is given and when both are, so exactly one is required; for example,
  // --port 3 --device /dev/ttyS0 compares false with false and is refused.
  if ((a.port == 0) == a.device.empty()) {
    error = "give --port N or --device PATH (or a site file)";
    return std::nullopt;
  }
  // Any problem found in the device text is reported together with the device as given.
  if (auto problem = serial::NetworkAddressProblem(a.device)) {
    error = "--device \"" + a.device + "\": " + *problem;
    return std::nullopt;
  }
  if (a.machines.empty()) {
    error = "--machines: which machines, e.g. --machines 1-3,7";
    return std::nullopt;
  }
  // ParseMachineNumbers fills `error` on failure; the option name is put in front so the user
  // knows which list was bad.
  auto numbers = collect::ParseMachineNumbers(a.machines, error);
  if (!numbers) {
    error = "--machines: " + error;
    return std::nullopt;
  }
  // Every listed machine starts with the standard layout; the chargers list below only switches
  // layouts and never adds machines.
  for (int n : *numbers) line.machines.push_back({n, collect::Layout::kStandard});
  if (!a.chargers.empty()) {
    auto chargers = collect::ParseMachineNumbers(a.chargers, error);
    if (!chargers) {
      error = "--chargers: " + error;
      return std::nullopt;
    }
    for (int c : *chargers) {
      // A charger number must already be in --machines, otherwise the site is refused.
      auto m = std::find_if(line.machines.begin(), line.machines.end(), [&](const auto& e) { return e.number == c; });
      if (m == line.machines.end()) {
        error = "--chargers: machine " + std::to_string(c) + " is not in --machines";
        return std::nullopt;
      }
      m->layout = collect::Layout::kCharger;
    }
  }
  site.lines.push_back(line);
  // CheckSite returns an empty string for a usable site; any text it returns is the error.
  error = collect::CheckSite(site);
  if (!error.empty()) return std::nullopt;
  return site;
}

// The run's settings: the command line's over the site's.
collect::RunOptions OptionsFor(const CollectArgs& a, const collect::Site& site, const std::atomic<bool>* stop) {
  collect::RunOptions options;
  // Precedence: --store, then the site file's store, then the default path.
  options.store = !a.store.empty() ? a.store : !site.store.empty() ? site.store : collect::DefaultStorePath();
  // The comparison is made after the choice, so a store that merely names the default path also
  // gets its folder made.
  if (options.store == collect::DefaultStorePath()) {
    // The user's own data folder is ours to make; any other store's folder must exist.
    std::error_code ec;
    // Passing `ec` keeps a failure here from throwing.
    std::filesystem::create_directories(std::filesystem::path(options.store).parent_path(), ec);
  }
  // --delaytime has the range 1..600, so 0 means it was not given and the site's value applies.
  options.delaytime = a.delaytime > 0 ? a.delaytime : site.delaytime;
  // Attempts are two plus the extra reads: --retries 3 gives 5, and --retries 0 gives 2; -1 means
  // the site's retries are used.
  options.policy.attempts = 2 + (a.retries >= 0 ? a.retries : site.retries);
  // ResyncSeconds also receives the chosen delaytime, which the --resync help names for its
  // default of 3 x delaytime + 1.
  options.policy.resync_seconds = collect::ResyncSeconds(a.resync > 0 ? a.resync : site.resync, options.delaytime);
  options.clear = site.clear;
  // The site's clearing stays unless --clear names a mode that ClearModeNamed recognises.
  if (const auto named = collect::ClearModeNamed(a.clear)) options.clear = *named;
  options.reread = a.reread;
  options.collector = collect::HostName();
  // The collector watches this flag, which the service signals set.
  options.stop = stop;
  return options;
}

int Collect(const CollectArgs& a) {
  std::string error;
  // Any of these options means the line is described on the command line, which conflicts with a
  // site file.
  const bool one_line = a.port != 0 || !a.device.empty() || !a.machines.empty() || a.fast;
  if (!a.site_file.empty() && one_line) {
    std::fprintf(stderr,
                 "rivo collect: --port, --device, --machines and --fast describe a line without a site file; "
                 "put them in %s instead\n",
                 a.site_file.c_str());
    return 2;
  }
  std::optional<double> every;
  // On success `every` holds the parsed interval; on failure the parser's error is printed and
  // status 2 returned.
  if (!a.every.empty() && !(every = collect::ParseInterval(a.every, error))) {
    std::fprintf(stderr, "rivo collect: --every: %s\n", error.c_str());
    return 2;
  }
  auto site = a.site_file.empty() ? OneLineSite(a, error) : collect::LoadSite(a.site_file, error);
  if (!site) {
    std::fprintf(stderr, "rivo collect: %s\n", error.c_str());
    return 2;
  }
  // Signals are caught before either path, so even a single pass can be stopped.
  ServiceSignals& signals = CatchServiceSignals();
  ServicePlan plan;
  // A command-line interval wins over the site's; every_is_fixed tells a reread site file not to
  // change it.
  plan.every = every ? *every : site->every;
  plan.every_is_fixed = every.has_value();
  plan.site_file = a.site_file;
  // Captures `a` and `signals` by reference; both outlive RunService, which returns before Collect
  // does.
  plan.options = [&a, &signals](const collect::Site& s) { return OptionsFor(a, s, &signals.stop); };
  // With no positive interval this is one pass; its store is prepared first, and a failure ends
  // the run with status 2 before any line is read.
  if (plan.every > 0) return RunService(std::move(*site), plan, signals);

  const collect::RunOptions options = plan.options(*site);
  const std::string problem = collect::PrepareStore(options.store);
  if (!problem.empty()) {
    std::fprintf(stderr, "rivo collect: %s\n", problem.c_str());
    return 2;
  }
  // ExitStatus turns the summary into 0 or 1, as the footer describes.
  return collect::ExitStatus(RunPass(*site, options));
}

}  // namespace

void AddCollectCommand(CLI::App& app, std::function<int()>& run) {
  // Shared so the CollectArgs outlives this function: the options write into it during parsing and
  // the callback's closure keeps it alive.
  auto args = std::make_shared<CollectArgs>();
  CLI::App* c = app.add_subcommand("collect", "read every machine's consumption records into the store");
  c->add_option("site", args->site_file, "site file (TOML): lines, machines, store, clearing");
  c->add_option("--store", args->store,
                "SQLite file or postgresql:// URI (default: the site file's, else "
                "the user's data folder)");
  c->add_option("--port", args->port, "one line on port N (RIVO_COM<N> names its device)")->check(CLI::Range(1, 255));
  c->add_option("--device", args->device, "one line on this device: a path, or tcp://HOST:PORT or rfc2217://HOST:PORT");
  c->add_option("--line", args->line_name, "the one line's name in the store (default \"line\")");
  c->add_option("--baud", args->baud, "the one line's baud rate (default " + std::to_string(serial::kDefaultBaud) + ")")
      ->check(CLI::Range(serial::kLowestBaud, serial::kHighestBaud));
  c->add_option("--machines", args->machines, "the one line's machines, e.g. 1-3,7");
  c->add_option("--chargers", args->chargers, "those of them with the charger record layout");
  c->add_flag("--fast", args->fast, "the one line in the link's fast exchange mode");
  c->add_option("--delaytime", args->delaytime, "seconds a machine may take to answer")->check(CLI::Range(1, 600));
  c->add_option("--retries", args->retries, "extra reads of a position before it is missing")
      ->check(CLI::Range(0, 100));
  c->add_option("--resync", args->resync,
                "seconds the line must stay quiet after a failure (default 3 x delaytime + 1)")
      ->check(CLI::Range(1, 3600));
  c->add_option("--clear", args->clear, "after a machine's records are stored: none, flags or all")
      ->check(CLI::IsMember({"none", "flags", "all"}));
  c->add_flag("--reread", args->reread, "read every position again (records are still stored once)");
  c->add_option("--every", args->every,
                "run a pass, then the next one this long after it started, until SIGTERM or SIGINT "
                "(e.g. 15m, 90s, 1h30m; default: the site file's [collect] every, else one pass)");
  c->footer(
      "Prints a JSON summary (one line per pass); exit status 0 when every record is stored or the run was "
      "stopped by SIGTERM or SIGINT, 1 when any is missing, 2 for a bad site file, argument or store. "
      "A stop commits the record in hand and finishes a clearing that has begun. With --every, SIGHUP reads the "
      "site file again before the next pass, and a store that fails is tried again at the next pass.");
  // Runs only when this subcommand was chosen; it stores the work in `run` instead of doing it
  // during parsing.
  c->callback([&run, args] { run = [args] { return Collect(*args); }; });
}

}  // namespace rivo::cli
