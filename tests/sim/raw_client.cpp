/*
 * Drives one end of a serial line by hand for the tests. The constructor opens it non-blocking in
 * raw mode, and Write pushes a whole buffer out. The read methods wait with poll and collect bytes
 * until they have a count, see a quiet gap or reach a deadline. Request builds a frame byte by
 * byte, so replies can be checked against bytes the simulator did not produce. Every method works
 * on the one descriptor fd_, which stays -1 when opening fails.
 */
#include "tests/sim/raw_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace rivo::sim::testing {

using Clock = std::chrono::steady_clock;

RawClient::RawClient(const std::string& path) {
  // O_NONBLOCK keeps read and write from ever blocking, because each method does its waiting with
  // poll instead. O_NOCTTY keeps the line from becoming the process's controlling terminal.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios t{};
  tcgetattr(fd_, &t);
  // Raw mode passes every byte through unchanged, with no echo, translation or line editing, so
  // frames arrive exactly as written.
  cfmakeraw(&t);
  tcsetattr(fd_, TCSANOW, &t);
  // Drops anything queued in either direction before this client opened, so the first read sees
  // only replies to its own requests.
  tcflush(fd_, TCIOFLUSH);
}

RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
}

void RawClient::Write(const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      pollfd p{fd_, POLLOUT, 0};
      // When nothing was written, this waits up to one second for room. A timeout or an error ends
      // the call with the rest unwritten.
      if (poll(&p, 1, 1000) <= 0) return;
    }
  }
}

std::vector<uint8_t> RawClient::ReadExactly(std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<uint8_t> out;
  const auto deadline = Clock::now() + timeout;
  while (out.size() < count && Clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A remainder that rounds down to 0 ms, say 0.4 ms left, still waits 1 ms instead of polling
    // with no wait. A timeout just rechecks the deadline.
    if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0) continue;
    uint8_t buffer[256];
    // Never asks for more than is still missing, so bytes beyond count stay queued for the next
    // read.
    const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

std::vector<uint8_t> RawClient::ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  std::vector<uint8_t> out;
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    // Each wait lasts the quiet span, so the first gap that long ends the read. The overall
    // deadline is checked only between reads, so the call can run up to quiet past timeout.
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
    uint8_t buffer[256];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

long RawClient::ReadOnce(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
  uint8_t buffer[256];
  // The bytes themselves are dropped; only the count from read comes back.
  return static_cast<long>(read(fd_, buffer, sizeof buffer));
}

void RawClient::Flush() { tcflush(fd_, TCIFLUSH); }

std::vector<uint8_t> Request(uint8_t machine, uint8_t code, std::vector<uint8_t> data) {
  // Layout: four fixed lead bytes, the machine, 0xFF, the code and the data length, then the data,
  // two check bytes and a closing 0x83.
  std::vector<uint8_t> f = {0x96, 0x34, 0x55, 0x88, machine, 0xFF, code, static_cast<uint8_t>(data.size())};
  uint8_t x = 0;
  unsigned sum = 0;
  for (uint8_t b : data) {
    f.push_back(b);
    x ^= b;
    sum = (sum + b) & 0xFF;
  }
  f.push_back(x);
  // The second check byte is the data sum plus the XOR, mod 256. For data {0x01, 0x02} the XOR is
  // 0x03 and the sum 0x03, so this byte is 0x06.
  f.push_back(static_cast<uint8_t>((sum + x) & 0xFF));
  f.push_back(0x83);
  return f;
}

}  // namespace rivo::sim::testing
