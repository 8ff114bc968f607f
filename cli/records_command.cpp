/*
 * `rivo records` checks the filter options, opens the record store, then writes the matching
 * records as CSV or JSON lines to standard output or a file. AddRecordsCommand registers the
 * subcommand; once it is chosen, it leaves a closure in `run` that main calls after parsing. The
 * arguments live in a shared RecordsArgs that the closure keeps alive.
 */
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "cli/collect_command.h"
#include "collect/host_facts.h"
#include "collect/record_export.h"
#include "collect/store_reader.h"

namespace rivo::cli {
namespace {

// Options as parsed; -1 and empty strings mean the filter was not given.
struct RecordsArgs {
  std::string store;
  std::string line;
  int machine = -1;
  int64_t card = -1;
  std::string from, to;
  std::string format = "csv";
  std::string output;
};

int Records(const RecordsArgs& a) {
  // Dates are checked before the store is opened, so a bad date exits with 2 without touching the
  // store.
  for (const auto* date : {&a.from, &a.to}) {
    if (!date->empty() && !collect::IsFilterDate(*date)) {
      std::fprintf(stderr,
                   "rivo records: \"%s\" is not a real date like 2026-12-01 or a date and time like "
                   "2026-12-01 08:00:00\n",
                   date->c_str());
      return 2;
    }
  }
  // Only the options given become filters. When given, --machine is at least 1 and --card at least
  // 0, so the -1 defaults never reach the filter.
  collect::RecordFilter filter;
  if (!a.line.empty()) filter.line = a.line;
  if (a.machine >= 0) filter.machine = a.machine;
  if (a.card >= 0) filter.card = a.card;
  if (!a.from.empty()) filter.from = a.from;
  if (!a.to.empty()) filter.to = a.to;
  const std::string location = a.store.empty() ? collect::DefaultStorePath() : a.store;
  // Opened before the output file is made: a store that is not there leaves nothing behind.
  std::unique_ptr<collect::StoreReader> store;
  try {
    store = collect::OpenStoreReader(location);
  } catch (const collect::StoreError& e) {
    std::fprintf(stderr, "rivo records: %s\n", e.what());
    return 2;
  }
  std::ofstream file;
  if (!a.output.empty()) {
    file.open(a.output, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::fprintf(stderr, "rivo records: cannot write %s\n", a.output.c_str());
      return 2;
    }
  }
  // With no -o the records go to standard output; a file is opened with trunc, so an earlier
  // export there is replaced.
  std::ostream& out = a.output.empty() ? std::cout : file;
  try {
    // The --format check admits only csv, jsonl and json, and the parsed format is dereferenced on
    // that basis.
    const int64_t n = collect::ExportRecords(*store, filter, *collect::ParseExportFormat(a.format), out);
    // A stream left failed by the export gives status 1, with the count written so far. Status 1
    // is kept for failures after the store opened; status 2 is for bad input or a store that
    // cannot be opened.
    if (!out) {
      std::fprintf(stderr, "rivo records: writing failed after %lld records\n", static_cast<long long>(n));
      return 1;
    }
    if (!a.output.empty())
      std::fprintf(stderr, "rivo records: %lld records to %s\n", static_cast<long long>(n), a.output.c_str());
  } catch (const collect::StoreError& e) {
    std::fprintf(stderr, "rivo records: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

void AddRecordsCommand(CLI::App& app, std::function<int()>& run) {
  auto args = std::make_shared<RecordsArgs>();
  CLI::App* c = app.add_subcommand("records", "list and export stored records (CSV or JSON lines)");
  c->add_option("--store", args->store, "SQLite file or postgresql:// URI (default: the user's data folder)");
  c->add_option("--line", args->line, "only this line");
  c->add_option("--machine", args->machine, "only this machine")->check(CLI::Range(1, 255));
  c->add_option("--card", args->card, "only this card number")->check(CLI::Range(int64_t{0}, int64_t{16777215}));
  c->add_option("--from", args->from, "recorded at or after, yyyy-mm-dd[ hh:mm:ss]");
  c->add_option("--to", args->to, "recorded at or before (a bare date: the whole day)");
  c->add_option("--format", args->format, "csv (default) or jsonl")->check(CLI::IsMember({"csv", "jsonl", "json"}));
  c->add_option("-o,--output", args->output, "write to this file instead of standard output");
  c->callback([&run, args] { run = [args] { return Records(*args); }; });
}

}  // namespace rivo::cli
