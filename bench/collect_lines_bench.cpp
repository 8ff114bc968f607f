// The collector on simulated lines paced like real wires (9600 baud, 3 ms answer delay):
//   - three lines of 3 machines x 200 records collected at once against one such line
//     alone: parallel_over_one at or below 1.1 means the lines do not slow each other;
//   - in the link's fast exchange mode, the collection against the wire's floor: the
//     time its exchanges need on the wire, each record's ((14 + 30 bytes) x 10 bits /
//     baud + the answer delay) and each machine's count read's ((11 + 22 bytes) x 10
//     bits / baud + the answer delay); floor_over_measured is the floor over the time
//     measured;
//   - the cost of staying in step: one line with 5 % late replies (late by 1.5 x the
//     delay time) against the same line without faults, in seed timing and in fast mode:
//     late_over_clean is the ratio of their times (RIVO_BENCH_DELAYTIME, default 1 s).
// RIVO_BENCH_RECORDS sets the records per machine (default 200) for a quicker look.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/wire_floor.h"
#include "collect/collector.h"
#include "collect/link_settings.h"
#include "control/protocol/commands.h"
#include "sim/faults.h"
#include "sim/line.h"

namespace {

namespace collect = rivo::collect;

int RecordsPerMachine() {
  const char* v = std::getenv("RIVO_BENCH_RECORDS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 200;
}

int DelayTime() {
  const char* v = std::getenv("RIVO_BENCH_DELAYTIME");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 1;
}

class QuietProgress final : public collect::ProgressSink {
  void MachineStarted(std::size_t, int, int, int) override {}
  void RecordStored(std::size_t, int, int, int) override {}
  void MachineFinished(std::size_t, const collect::MachineSummary&) override {}
  void Note(std::size_t, const std::string&) override {}
};

// The simulated machines' answer delay (the line's default), in seconds.
double AnswerDelay() { return std::chrono::duration<double>(rivo::sim::LineOptions{}.answer_delay).count(); }

struct Outcome {
  double seconds = 0;
  int records = 0;
  int machines = 0;
  bool complete = false;
};

// Collects `lines` fresh simulated lines at once into a fresh store.
Outcome CollectLines(int lines, int baud, bool fast, double late = 0) {
  const int per_machine = RecordsPerMachine();
  const auto folder = std::filesystem::temp_directory_path() / ("rivo-bench-lines-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  // A store is made only in a folder that exists.
  std::filesystem::create_directories(folder);
  collect::Site site;
  site.source = "bench";
  std::vector<std::unique_ptr<rivo::sim::Line>> sims;
  for (int i = 0; i < lines; ++i) {
    rivo::sim::LineOptions o;
    o.machines = {1, 2, 3};
    o.records = per_machine;
    o.baud = baud;
    o.seed = static_cast<uint64_t>(i + 1);
    if (late > 0) {
      rivo::sim::FaultRule rule;
      rule.kind = rivo::sim::FaultKind::kLate;
      rule.value = late;
      o.faults.push_back(rule);
      o.late_by = std::chrono::milliseconds(1500 * DelayTime());
    }
    sims.push_back(std::make_unique<rivo::sim::Line>(o));
    if (!sims.back()->Start()) return {};
    collect::LineSpec entry;
    entry.name = "line" + std::to_string(i + 1);
    entry.device = sims.back()->SlavePath();
    entry.baud = baud;
    entry.fast = fast;
    for (int m : o.machines) entry.machines.push_back({m, collect::Layout::kStandard});
    site.lines.push_back(entry);
  }
  collect::RunOptions options;
  options.delaytime = DelayTime();
  options.policy.resync_seconds = collect::ResyncSeconds(0, options.delaytime);
  options.store = (folder / "records.db").string();
  options.collector = "bench";
  QuietProgress quiet;
  Outcome out;
  if (!collect::PrepareStore(options.store).empty()) return out;
  const auto t0 = std::chrono::steady_clock::now();
  const collect::RunSummary summary = collect::Collect(site, options, quiet);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.complete = summary.Complete();
  for (const auto& l : summary.lines) {
    for (const auto& m : l.machines) {
      out.records += m.read;
      ++out.machines;
    }
  }
  std::filesystem::remove_all(folder);
  return out;
}

void BM_ParallelLines(benchmark::State& state) {
  Outcome one, three;
  for (auto _ : state) {
    one = CollectLines(1, 9600, false);
    three = CollectLines(3, 9600, false);
  }
  if (!one.complete || !three.complete) state.SkipWithError("a collection was not complete");
  state.counters["one_line_s"] = one.seconds;
  state.counters["three_lines_s"] = three.seconds;
  state.counters["parallel_over_one"] = three.seconds / one.seconds;
}

void BM_FastModeAgainstTheWire(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  collect::LineSpec probe;
  probe.fast = true;
  if (const std::string problem = collect::LinkSettingsProblem(probe); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  Outcome run;
  for (auto _ : state) run = CollectLines(1, baud, true);
  if (!run.complete) state.SkipWithError("the collection was not complete");
  const double record_floor = rivo::bench::ExchangeFloor(rivo::protocol::commands::GetOneRecord, baud, AnswerDelay());
  const double count_floor = rivo::bench::ExchangeFloor(rivo::protocol::commands::GetRecordCount, baud, AnswerDelay());
  const double floor = run.records * record_floor + run.machines * count_floor;
  state.counters["records_per_s"] = run.records / run.seconds;
  state.counters["floor_over_measured"] = floor / run.seconds;
}

void BM_StayingInStep(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  Outcome clean, late;
  for (auto _ : state) {
    clean = CollectLines(1, 115200, fast);
    late = CollectLines(1, 115200, fast, 0.05);
  }
  if (!clean.complete) state.SkipWithError("the clean collection was not complete");
  state.counters["clean_s"] = clean.seconds;
  state.counters["late_s"] = late.seconds;
  state.counters["late_complete"] = late.complete ? 1 : 0;
  state.counters["late_over_clean"] = late.seconds / clean.seconds;
}

BENCHMARK(BM_ParallelLines)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FastModeAgainstTheWire)->Arg(9600)->Arg(115200)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StayingInStep)->ArgName("fast")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
