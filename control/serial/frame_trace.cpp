/*
 * Appends one hex line per frame to the file named by RIVO_TRACE, which is opened at the first
 * frame. g_state caches whether tracing is on, so a frame with tracing off costs one atomic load.
 * g_mu serializes opening the file and each line's write, so lines from different ports never
 * interleave. ReloadTraceSetting closes the file and resets the state, so the next frame reads the
 * variable again.
 */
#include "control/serial/frame_trace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "control/host/host_seams.h"
#include "control/serial/trace_file.h"

namespace rivo::serial {
namespace {

enum State : int { kUnknown, kOff, kOn };

std::atomic<int> g_state{kUnknown};
std::mutex g_mu;  // guards g_file and the lines written to it
std::FILE* g_file = nullptr;

// Called with g_mu held.
void LoadLocked() {
  if (g_state.load(std::memory_order_relaxed) != kUnknown) return;
  const char* path = std::getenv("RIVO_TRACE");
  if (path && *path) {
    std::string why;
    g_file = OpenTraceFile(path, why);
    if (!g_file) std::fprintf(stderr, "rivo: cannot open trace file %s: %s\n", path, why.c_str());
  }
  g_state.store(g_file ? kOn : kOff, std::memory_order_release);
}

}  // namespace

void TraceFrame(int port, Direction direction, const uint8_t* bytes, size_t count) {
  int state = g_state.load(std::memory_order_acquire);
  // A frame in the kUnknown state goes on: the line is built first, then LoadLocked decides under
  // the lock, and the line is dropped if no file opened.
  if (state == kOff) return;
  // The clock is the host's monotonic one, so a test's virtual clock shows here too.
  const double ms = host::Now() * 1000.0;
  std::string line;
  line.reserve(48 + count * 3);
  char head[64];
  std::snprintf(head, sizeof head, "%.3f %d %s %zu", ms, port, direction == Direction::Tx ? "TX" : "RX", count);
  line += head;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    line += ' ';
    // Each byte becomes two upper-case hex digits, high nibble first, e.g. 0x3A gives "3A".
    line += kDigits[bytes[i] >> 4];
    line += kDigits[bytes[i] & 0xF];
  }
  line += '\n';
  std::lock_guard lock(g_mu);
  LoadLocked();
  if (!g_file) return;
  std::fputs(line.c_str(), g_file);
  std::fflush(g_file);
}

void ReloadTraceSetting() {
  std::lock_guard lock(g_mu);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  g_state.store(kUnknown, std::memory_order_release);
}

}  // namespace rivo::serial
