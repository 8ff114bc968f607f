// The record store's own cost, the serial line left out:
//   - CPU per stored record in the SQLite store, one commit per record as the collector
//     makes them (limit 0.2 ms: cpu_over_limit below 1 meets it);
//   - exporting 1,000,000 stored records to CSV: records per second against 200,000 a
//     second (rate_over_target at or above 1 meets it), and how much the resident memory
//     grew while exporting (flat: a few MB at most, whatever the count).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <streambuf>

#include "bench/process_cpu.h"
#include "collect/record_export.h"
#include "collect/store.h"

namespace {

using rivo::collect::StoredRecord;

std::filesystem::path TempStore(const char* name) {
  const auto dir = std::filesystem::temp_directory_path() / ("rivo-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

StoredRecord Record(int machine, int n) {
  char text[96];
  std::snprintf(text, sizeof text, "%d|2026-%02d-%02d %02d:%02d:%02d|%08d|%d.%02d|0", n % 65536, 1 + n % 12, 1 + n % 28,
                n % 24, n % 60, (n / 60) % 60, 100000 + n % 40 * 7919, n % 200, n % 100);
  StoredRecord r;
  r.line = "bench";
  r.machine = machine;
  r.position = n;
  r.text = text;
  r.fields = *rivo::collect::DecodeRecord(text, rivo::collect::Layout::kStandard);
  r.collected_at = "2026-12-12T10:00:00Z";
  r.collector = "bench";
  return r;
}

// Throws the export away, noting the largest resident size seen while it ran.
class MeasuringSink : public std::streambuf {
 public:
  double peak_mb = 0;
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    if (++writes_ % 16 == 0) peak_mb = std::max(peak_mb, rivo::bench::ResidentMb());
    return n;
  }
  int overflow(int c) override { return c; }

 private:
  std::size_t writes_ = 0;
};

void BM_StoreCpuPerRecord(benchmark::State& state) {
  constexpr int kRecords = 5000;
  const auto path = TempStore("commit.db");
  auto store = rivo::collect::OpenStore(path.string());
  double cpu = 0;
  int stored = 0;
  for (auto _ : state) {
    const double cpu0 = rivo::bench::ProcessCpuSeconds();
    for (int n = 1; n <= kRecords; ++n) stored += store->Commit({Record(1, stored + n)});
    cpu += rivo::bench::ProcessCpuSeconds() - cpu0;
  }
  store.reset();
  std::filesystem::remove_all(path.parent_path());
  const double ms = 1e3 * cpu / stored;
  state.counters["cpu_ms_per_record"] = ms;
  state.counters["cpu_over_limit"] = ms / 0.2;
}

void BM_ExportMillion(benchmark::State& state) {
  constexpr int kRecords = 1'000'000;
  const auto path = TempStore("export.db");
  auto store = rivo::collect::OpenStore(path.string());
  std::vector<StoredRecord> batch;
  for (int n = 1; n <= kRecords; ++n) {
    batch.push_back(Record(1 + n % 50, n));
    if (batch.size() == 20000) {
      store->Commit(batch);
      batch.clear();
    }
  }
  double seconds = 0, growth = 0;
  int64_t exported = 0;
  for (auto _ : state) {
    MeasuringSink sink;
    std::ostream out(&sink);
    const double before = rivo::bench::ResidentMb();
    const auto t0 = std::chrono::steady_clock::now();
    exported += rivo::collect::ExportRecords(*store, {}, rivo::collect::ExportFormat::kCsv, out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    growth = std::max(growth, sink.peak_mb - before);
  }
  store.reset();
  std::filesystem::remove_all(path.parent_path());
  const double rate = static_cast<double>(exported) / seconds;
  state.counters["records_per_s"] = rate;
  state.counters["rate_over_target"] = rate / 200000.0;
  state.counters["resident_growth_mb"] = growth;
}

BENCHMARK(BM_StoreCpuPerRecord)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMillion)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
