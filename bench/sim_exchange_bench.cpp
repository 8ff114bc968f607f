// How many request/reply exchanges the simulated line sustains with pacing off, through
// its pseudo-terminal and without it. It must never be what limits a client benchmark:
// "x_9600_line" says how many times faster than a real 9600-baud line it is (a record
// read is 14 request + 30 reply bytes, 44 bytes of 10 bits: about 21.8 exchanges a second).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "sim/command_table.h"
#include "sim/frame.h"
#include "sim/line.h"
#include "sim/line_engine.h"

namespace {

// 9600 baud at 10 bits a byte is 960 bytes a second; 960 / 44 gives about 21.82 exchanges a
// second, the divisor of every x_9600_line counter.
constexpr double kLineExchangesPerSecond = 9600.0 / 10.0 / (14 + 30);

std::vector<uint8_t> RecordRequest() {
  const uint8_t position[3] = {0, 0, 7};
  // The three position bytes go out as the data of a frame for device 1.
  return rivo::sim::BuildFrame(1, rivo::sim::code::kForceGetrecord, position);
}

void BM_ExchangeOverPty(benchmark::State& state) {
  rivo::sim::LineOptions options;
  options.records = 10;
  options.pacing = false;
  // With no answer delay, only the line's own handling is timed.
  options.answer_delay = std::chrono::milliseconds(0);
  options.log_memory_limit = 1000;
  rivo::sim::Line line(options);
  if (!line.Start()) {
    state.SkipWithError(line.Error().c_str());
    return;
  }
  // Opened as a client would open the slave side; O_NOCTTY keeps it from becoming the process's
  // controlling terminal.
  const int fd = open(line.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  // Raw mode passes binary frame bytes through the terminal driver unchanged: no echo, no line
  // buffering and no newline mapping.
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  const std::vector<uint8_t> request = RecordRequest();
  uint8_t reply[64];
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
      state.SkipWithError("write failed");
      break;
    }
    std::size_t got = 0;
    // The reply may arrive in pieces, so reads go on until its 30 bytes are in; one second without
    // data ends the wait.
    while (got < 30) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      const ssize_t n = read(fd, reply + got, sizeof reply - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Any count other than 30, short or long, skips the benchmark.
    if (got != 30) {
      state.SkipWithError("no 30-byte reply");
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  close(fd);
  state.SetItemsProcessed(state.iterations());
  // For example, 21,818 exchanges a second gives a counter of about 1000.
  state.counters["x_9600_line"] = static_cast<double>(state.iterations()) / seconds / kLineExchangesPerSecond;
}
BENCHMARK(BM_ExchangeOverPty)->UseRealTime()->MinTime(1.0);

void BM_ExchangeInEngine(benchmark::State& state) {
  rivo::sim::LineOptions options;
  options.records = 10;
  options.pacing = false;
  options.log_memory_limit = 1000;
  rivo::sim::FrameLog log;
  log.SetMemoryLimit(options.log_memory_limit);
  const auto start = std::chrono::steady_clock::now();
  rivo::sim::LineEngine engine(options, log, start);
  const std::vector<uint8_t> request = RecordRequest();
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Every call passes the same instant, so the engine sees no time pass between requests;
    // DoNotOptimize keeps the reply from being discarded unused.
    auto pieces = engine.Receive(request, start);
    benchmark::DoNotOptimize(pieces);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  state.SetItemsProcessed(state.iterations());
  state.counters["x_9600_line"] = static_cast<double>(state.iterations()) / seconds / kLineExchangesPerSecond;
}
BENCHMARK(BM_ExchangeInEngine)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
