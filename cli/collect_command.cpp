#include "cli/collect_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "collect/collector.h"
#include "collect/host_facts.h"
#include "collect/progress.h"
#include "collect/site.h"
#include "control/serial/line_rates.h"
#include "control/serial/network_address.h"

namespace rivo::cli {
namespace {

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
  if ((a.port == 0) == a.device.empty()) {
    error = "give --port N or --device PATH (or a site file)";
    return std::nullopt;
  }
  if (auto problem = serial::NetworkAddressProblem(a.device)) {
    error = "--device \"" + a.device + "\": " + *problem;
    return std::nullopt;
  }
  if (a.machines.empty()) {
    error = "--machines: which machines, e.g. --machines 1-3,7";
    return std::nullopt;
  }
  auto numbers = collect::ParseMachineNumbers(a.machines, error);
  if (!numbers) {
    error = "--machines: " + error;
    return std::nullopt;
  }
  for (int n : *numbers) line.machines.push_back({n, collect::Layout::kStandard});
  if (!a.chargers.empty()) {
    auto chargers = collect::ParseMachineNumbers(a.chargers, error);
    if (!chargers) {
      error = "--chargers: " + error;
      return std::nullopt;
    }
    for (int c : *chargers) {
      auto m = std::find_if(line.machines.begin(), line.machines.end(), [&](const auto& e) { return e.number == c; });
      if (m == line.machines.end()) {
        error = "--chargers: machine " + std::to_string(c) + " is not in --machines";
        return std::nullopt;
      }
      m->layout = collect::Layout::kCharger;
    }
  }
  site.lines.push_back(line);
  error = collect::CheckSite(site);
  if (!error.empty()) return std::nullopt;
  return site;
}

int Collect(const CollectArgs& a) {
  std::string error;
  const bool one_line = a.port != 0 || !a.device.empty() || !a.machines.empty() || a.fast;
  if (!a.site_file.empty() && one_line) {
    std::fprintf(stderr,
                 "rivo collect: --port, --device, --machines and --fast describe a line without a site file; "
                 "put them in %s instead\n",
                 a.site_file.c_str());
    return 2;
  }
  auto site = a.site_file.empty() ? OneLineSite(a, error) : collect::LoadSite(a.site_file, error);
  if (!site) {
    std::fprintf(stderr, "rivo collect: %s\n", error.c_str());
    return 2;
  }
  collect::RunOptions options;
  options.store = !a.store.empty() ? a.store : !site->store.empty() ? site->store : collect::DefaultStorePath();
  if (options.store == collect::DefaultStorePath()) {
    // The user's own data folder is ours to make; any other store's folder must exist.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(options.store).parent_path(), ec);
  }
  options.delaytime = a.delaytime > 0 ? a.delaytime : site->delaytime;
  options.policy.attempts = 2 + (a.retries >= 0 ? a.retries : site->retries);
  options.policy.resync_seconds = collect::ResyncSeconds(a.resync > 0 ? a.resync : site->resync, options.delaytime);
  options.clear = site->clear;
  if (const auto named = collect::ClearModeNamed(a.clear)) options.clear = *named;
  options.reread = a.reread;
  options.collector = collect::HostName();
  const std::string problem = collect::PrepareStore(options.store);
  if (!problem.empty()) {
    std::fprintf(stderr, "rivo collect: %s\n", problem.c_str());
    return 2;
  }
  std::vector<std::string> names;
  for (const auto& line : site->lines) names.push_back(line.name);
  collect::RunSummary summary;
  {
    collect::ConsoleProgress progress(stderr, collect::IsTerminal(stderr), names);
    summary = collect::Collect(*site, options, progress);
  }
  std::cout << summary.ToJson() << std::endl;
  return collect::ExitStatus(summary);
}

}  // namespace

void AddCollectCommand(CLI::App& app, std::function<int()>& run) {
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
  c->footer(
      "Prints a JSON summary; exit status 0 when every record is stored, 1 when any is missing, "
      "2 for a bad site file, argument or store.");
  c->callback([&run, args] { run = [args] { return Collect(*args); }; });
}

}  // namespace rivo::cli
