// `rivo runs`: the collection passes the store remembers, newest first, as a table or
// as JSON lines; the exit status says whether the last pass of every line was complete
// (a monitoring check).
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/collect_command.h"
#include "collect/host_facts.h"
#include "collect/run_history.h"

namespace rivo::cli {
namespace {

// --store empty means the default store; --last is 1..100000 and --format is text or jsonl.
struct RunsArgs {
  std::string store;
  int last = 20;
  std::string format = "text";
};

// Names of the lines in a run's summary whose pass was not complete, joined by commas, as in
// "A,C". Gives "-" when there are none, so the table column is never blank.
std::string LinesNotComplete(const collect::RunRecord& r) {
  std::string out;
  for (const auto& line : r.summary.lines) {
    if (!line.Complete()) out += (out.empty() ? "" : ",") + line.line;
  }
  return out.empty() ? "-" : out;
}

// Fixed-width columns; a run with no end time shows "-" in ENDED.
void PrintTable(const std::vector<collect::RunRecord>& runs) {
  std::printf("%-6s %-20s %-20s %-10s %8s  %-16s %-24s %s\n", "RUN", "STARTED", "ENDED", "OUTCOME", "RECORDS", "HOST",
              "SITE", "NOT COMPLETE");
  for (const collect::RunRecord& r : runs) {
    std::printf("%-6lld %-20s %-20s %-10s %8lld  %-16s %-24s %s\n", static_cast<long long>(r.id), r.started_at.c_str(),
                r.ended_at.empty() ? "-" : r.ended_at.c_str(), r.outcome.c_str(), static_cast<long long>(r.records),
                r.host.c_str(), r.site.c_str(), LinesNotComplete(r).c_str());
  }
}

int Runs(const RunsArgs& a) {
  const std::string location = a.store.empty() ? collect::DefaultStorePath() : a.store;
  try {
    auto reader = collect::OpenStoreReader(location);
    // A schema version below 1 means the store has no run history: this is reported, and the
    // status is 0 rather than a failure.
    if (reader->SchemaVersion() < 1) {
      std::fprintf(stderr,
                   "rivo runs: the store was made by an earlier rivo and has no run history yet; the next "
                   "rivo collect adds it\n");
      return 0;
    }
    const std::vector<collect::RunRecord> runs = collect::ReadRuns(*reader, a.last);
    if (a.format == "jsonl") {
      for (const collect::RunRecord& r : runs) std::cout << r.ToJson() << '\n';
      std::cout.flush();
    } else {
      PrintTable(runs);
    }
    // The exit status comes from IncompleteLines over the whole store, not from the runs listed,
    // so --last does not change it. It is 1 when any line's last pass was incomplete.
    const std::vector<std::string> incomplete = collect::IncompleteLines(*reader);
    for (const std::string& line : incomplete) {
      std::fprintf(stderr, "rivo runs: the last pass of line %s was not complete\n", line.c_str());
    }
    return incomplete.empty() ? 0 : 1;
  } catch (const collect::StoreError& e) {
    std::fprintf(stderr, "rivo runs: %s\n", e.what());
    return 2;
  }
}

}  // namespace

void AddRunsCommand(CLI::App& app, std::function<int()>& run) {
  auto args = std::make_shared<RunsArgs>();
  CLI::App* c = app.add_subcommand("runs", "the collection passes the store remembers, newest first");
  c->add_option("--store", args->store, "SQLite file or postgresql:// URI (default: the user's data folder)");
  c->add_option("--last", args->last, "how many passes (default 20)")->check(CLI::Range(1, 100000));
  c->add_option("--format", args->format, "text (default) or jsonl")->check(CLI::IsMember({"text", "jsonl"}));
  c->footer(
      "Exit status 0 when the last finished pass of every line was complete, 1 when one was not, 2 when the store "
      "cannot be read.");
  // Parsing only records that the subcommand was chosen; main calls Runs later through `run`.
  c->callback([&run, args] { run = [args] { return Runs(*args); }; });
}

}  // namespace rivo::cli
