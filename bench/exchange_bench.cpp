// One GetMachineParms exchange over a pseudo-terminal whose far end answers at once,
// against its floor: the 0.3 s pass wait plus the reply's wire time at the line's rate.
// Reports the ratio, the host's own overhead per exchange and the CPU it used.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bench/process_cpu.h"
#include "control/rivo.h"
#include "tests/support/pty_pair.h"

namespace {

void BM_GetMachineParmsExchange(benchmark::State& state) {
  const int32_t baud = static_cast<int32_t>(state.range(0));
  rivo::testkit::PtyPair pty;
  rivo::testkit::ScopedComEnv env(21, pty.SlavePath());
  // The peer answers each request at once with a 47-byte block, delivered no faster
  // than the wire would carry it (10 bits a byte): a pseudo-terminal has no baud rate.
  const double wire_s = 47.0 * 10.0 / baud;
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    while (!stop) {
      auto request = pty.Read(100, 2);
      if (request.size() < 11) continue;
      std::this_thread::sleep_for(std::chrono::duration<double>(wire_s));
      pty.Write(rivo::Bytes(47, 0x11));
    }
  });

  rivo::CRivo rivo;
  if (rivo.OpenComm(21, baud) != 0) {
    state.SkipWithError("OpenComm failed");
    stop = true;
    peer.join();
    return;
  }
  const double floor_s = 0.3 + wire_s;
  const double cpu0 = rivo::bench::ProcessCpuSeconds();
  double total = 0;
  for (auto _ : state) {
    rivo::Bytes block;
    const auto t0 = std::chrono::steady_clock::now();
    if (rivo.GetMachineParms(21, 1, block) != 0) state.SkipWithError("no reply");
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double cpu = rivo::bench::ProcessCpuSeconds() - cpu0;
  rivo.CloseComm(21);
  stop = true;
  peer.join();

  const double per = total / static_cast<double>(state.iterations());
  state.counters["ratio_to_floor"] = per / floor_s;
  // The reply travels while the control sleeps its pass wait, so what the rules
  // impose is the longer of the two; the rest is the host's own time.
  state.counters["overhead_ms"] = (per - std::max(0.3, wire_s)) * 1e3;
  state.counters["cpu_percent"] = 100.0 * cpu / total;  // includes the peer thread: an upper bound
}

BENCHMARK(BM_GetMachineParmsExchange)
    ->Arg(9600)
    ->Arg(115200)
    ->Iterations(6)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
