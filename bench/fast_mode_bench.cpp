// Record read-out against the wire: the control reads every record of a simulated
// machine over a pseudo-terminal paced at the line's rate, with a realistic device
// answer delay, and each run is set against its floor.
//
//   fast mode:   floor = (14 request + 30 reply bytes) x 10 bits / baud + answer delay
//   seed timing: floor = the 0.1 s pass wait of a record read
//
// Printed: floor / measured per record (1.0 is the floor itself), and the CPU time
// the control's thread spends per record while it waits (the simulator runs on its
// own thread and is reported apart).
//   fast_mode_bench [records-at-9600]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/process_cpu.h"
#include "bench/wire_floor.h"
#include "control/protocol/commands.h"
#include "control/rivo.h"
#include "sim/line.h"
#include "tests/support/pty_pair.h"

namespace {

constexpr int16_t kPort = 90;
constexpr double kAnswerDelay = 0.003;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Run {
  double per_record = 0;     // seconds, wall
  double cpu_control = 0;    // seconds per record, the control's thread
  double cpu_simulator = 0;  // seconds per record, every other thread (the simulated line)
  int failures = 0;
};

bool ReadOut(int baud, bool fast, int records, Run& run) {
  rivo::sim::LineOptions options;
  options.baud = baud;
  options.records = records;
  options.answer_delay = std::chrono::milliseconds(static_cast<int>(kAnswerDelay * 1000));
  options.log_memory_limit = 100;
  rivo::sim::Line line(options);
  if (!line.Start()) {
    std::fprintf(stderr, "fast_mode_bench: %s\n", line.Error().c_str());
    return false;
  }
  rivo::testkit::ScopedComEnv env(kPort, line.SlavePath());
  rivo::CRivo control;
  if (control.OpenComm(kPort, baud) != 0) {
    std::fprintf(stderr, "fast_mode_bench: %s\n", control.LastError().c_str());
    return false;
  }
  control.SetFastMode(fast ? 1 : 0);
  std::string text;
  control.GetOneRecord(kPort, 1, 1, text);  // the line and the caches warm

  const double cpu0 = ThreadCpuSeconds(), all0 = rivo::bench::ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int pos = 1; pos <= records; ++pos) {
    if (control.GetOneRecord(kPort, 1, pos, text) != 0) ++run.failures;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = ThreadCpuSeconds() - cpu0, all = rivo::bench::ProcessCpuSeconds() - all0;
  control.CloseComm(kPort);
  run.per_record = wall / records;
  run.cpu_control = cpu / records;
  run.cpu_simulator = (all - cpu) / records;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int at_9600 = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  struct Case {
    const char* name;
    int baud;
    bool fast;
    int records;
  } cases[] = {
      {"fast   9600", 9600, true, at_9600},
      {"fast 115200", 115200, true, at_9600 * 5},
      {"seed   9600", 9600, false, std::max(1, at_9600 / 4)},
  };
  std::printf("%-12s %8s %12s %12s %8s %14s %14s %9s\n", "mode", "records", "floor ms", "measured ms", "ratio",
              "cpu ctl ms", "cpu sim ms", "failures");
  bool ok = true;
  for (const Case& c : cases) {
    Run run;
    if (!ReadOut(c.baud, c.fast, c.records, run)) return 1;
    const double floor = c.fast
                             ? rivo::bench::ExchangeFloor(rivo::protocol::commands::GetOneRecord, c.baud, kAnswerDelay)
                             : rivo::protocol::commands::GetOneRecord.pass_wait;  // seed: the pass wait
    const double ratio = floor / run.per_record;
    std::printf("%-12s %8d %12.3f %12.3f %8.3f %14.4f %14.4f %9d\n", c.name, c.records, floor * 1000,
                run.per_record * 1000, ratio, run.cpu_control * 1000, run.cpu_simulator * 1000, run.failures);
    ok = ok && run.failures == 0;
  }
  std::printf("targets: fast ratio >= 0.90 at 9600 and 115200; seed ratio >= 0.95; control CPU < 0.2 ms a record\n");
  return ok ? 0 : 1;
}
