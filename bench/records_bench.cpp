// Reading 200 records from the simulated line at 9600 baud, against the floor the
// protocol's timing sets: one 0.1 s pass wait per record (the request, the answer
// delay and the 30-byte reply, about 50 ms on the wire, fit inside it).
// Reports records per second, floor / measured, and CPU time per record.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/process_cpu.h"
#include "control/rivo.h"
#include "sim/line.h"
#include "tests/support/pty_pair.h"

namespace {

void BM_ReadRecords(benchmark::State& state) {
  constexpr int kRecords = 200;
  constexpr int16_t kPort = 22;
  rivo::sim::LineOptions options;
  options.records = kRecords;
  options.baud = 9600;
  rivo::sim::Line line(options);
  if (!line.Start()) {
    state.SkipWithError(line.Error().c_str());
    return;
  }
  rivo::testkit::ScopedComEnv env(kPort, line.SlavePath());
  rivo::CRivo rivo;
  if (rivo.OpenComm(kPort, 9600) != 0) {
    state.SkipWithError("OpenComm failed");
    return;
  }
  double wall = 0, cpu = 0;
  int read = 0;
  for (auto _ : state) {
    const double cpu0 = rivo::bench::ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int pos = 1; pos <= kRecords; ++pos) {
      std::string text;
      if (rivo.GetOneRecord(kPort, 1, pos, text) == 0) ++read;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += rivo::bench::ProcessCpuSeconds() - cpu0;
  }
  rivo.CloseComm(kPort);
  line.Stop();
  if (read != kRecords * static_cast<int>(state.iterations())) state.SkipWithError("a record went unanswered");
  const double per_record = wall / read;
  state.counters["records_per_s"] = 1.0 / per_record;
  state.counters["floor_over_measured"] = 0.1 / per_record;
  state.counters["cpu_ms_per_record"] = 1e3 * cpu / read;  // the simulator's thread included
}

BENCHMARK(BM_ReadRecords)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
