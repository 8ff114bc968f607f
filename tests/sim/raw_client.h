// A client of the simulated line written from scratch for the tests: it opens the
// slave side, writes bytes and reads what comes back. Nothing of the control is used,
// so a client bug cannot hide a simulator bug.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rivo::sim::testing {

class RawClient {
 public:
  explicit RawClient(const std::string& path);  // raw mode; IsOpen() tells
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Write(const std::vector<uint8_t>& bytes);
  // Reads until `count` bytes came or `timeout` passed.
  std::vector<uint8_t> ReadExactly(std::size_t count, std::chrono::milliseconds timeout);
  // Reads until the line stayed quiet for `quiet` (or `timeout` passed in all).
  std::vector<uint8_t> ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  // One read; returns -1 on error, 0 at end of file, else the byte count (waits up to timeout).
  long ReadOnce(std::chrono::milliseconds timeout);
  void Flush();  // drops whatever is waiting

 private:
  int fd_ = -1;
};

// A request frame built by hand, independently of the simulator's builder.
std::vector<uint8_t> Request(uint8_t machine, uint8_t code, std::vector<uint8_t> data);

}  // namespace rivo::sim::testing
