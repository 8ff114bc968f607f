// A serial backend for tests that decides, read by read, what the line delivers.
//
//   testkit::ScriptedPort port;
//   testkit::ScopedPlatform use(&port);      // every Comm* routine now runs on `port`
//   port.on_write = [&](const auto& frame) { port.ScriptReads({{}, reply}); };
//
// Model: one input queue shared by all handles. Each status query of the link (the
// "how many bytes wait" step at the start of every CommRead) is one scripted read:
// query i after ScriptReads(pieces) first adds pieces[i] to the input queue (an
// empty piece adds nothing), then reports the queue's length. Once the script has
// run out nothing new arrives. Reads take bytes from the front of the queue; a
// purge (CommFlush, CommOpen) empties it. Any device name opens; each open gets a
// new handle. Writes are kept in `writes`, whole frames in order, across all ports.
//
// Timed input, for waits on the line (fast exchanges) on the virtual clock:
// ArriveAfter(s, bytes) puts bytes on the line s seconds of host time from now.
// A wait for input sleeps the host clock up to the next arrival or to its time-out,
// whichever comes first; a status query first takes every arrival that is due. A
// scripted piece not yet played counts as input that is there at once.
//
// Failure injection: a nonzero fail_*_errno makes that operation fail with that
// errno every time until it is set back to 0.
//
// Not thread-safe: drive it from the test's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "control/serial/platform.h"

namespace rivo::testkit {

class ScriptedPort : public serial::Platform {
 public:
  // Replaces the script; the next status query plays pieces[0].
  void ScriptReads(std::vector<std::vector<uint8_t>> pieces);
  // Bytes still waiting in the input queue.
  std::vector<uint8_t> Pending() const;
  // Bytes that come onto the line `seconds` of host time from now.
  void ArriveAfter(double seconds, std::vector<uint8_t> bytes);
  // `count` bytes of `fill`, one every `interval` seconds from `first` on: a
  // stream, or noise, as the line brings it.
  void StreamAfter(double first, double interval, size_t count, uint8_t fill = 0x5A);

  std::vector<std::vector<uint8_t>> writes;                         // every frame written, in order, all ports
  std::function<void(const std::vector<uint8_t>& frame)> on_write;  // after each write; may script the answer
  int reads = 0;                                                    // status queries so far
  int purges = 0;                                                   // purges so far (CommOpen and CommFlush)
  std::vector<std::pair<int16_t, bool>> line_changes;               // (LINE_RTS/LINE_DTR/LINE_BREAK, state) in order
  std::vector<std::string> opened;                                  // device names opened, in order
  serial::LineState applied;                                        // the last line state applied
  uint32_t error_flags = 0;                                         // reported by every status query
  uint32_t input_latency_us = 0;                                    // reported as the device's input latency
  std::vector<double> waits;                                        // every wait for input asked for, seconds

  int fail_open_errno = 0;    // Open (CreateFile)
  int fail_write_errno = 0;   // Write (WriteFile); nothing is recorded in `writes`
  int fail_state_errno = 0;   // SetLineState (SetCommState)
  int fail_status_errno = 0;  // QueryStatus (ClearCommError); no piece is played
  int fail_read_errno = 0;    // Read (ReadFile); the bytes stay waiting
  int fail_purge_errno = 0;   // Purge (PurgeComm)
  int fail_line_errno = 0;    // SetModemLine (EscapeCommFunction); nothing recorded
  int fail_close_errno = 0;   // Close (CloseHandle); the handle is released anyway

  // serial::Platform
  int Open(const std::string& name, serial::Handle& handle) override;
  int SetQueueSizes(serial::Handle handle, uint32_t input, uint32_t output) override;
  int Purge(serial::Handle handle, uint32_t mask) override;
  int SetTimeouts(serial::Handle handle, const serial::Timeouts& timeouts) override;
  int GetLineState(serial::Handle handle, serial::LineState& state) override;
  int BuildLineState(const std::string& settings, serial::LineState& state) override;
  int SetLineState(serial::Handle handle, const serial::LineState& state) override;
  int Close(serial::Handle handle) override;
  int QueryStatus(serial::Handle handle, uint32_t& error_flags, int32_t& waiting) override;
  int Read(serial::Handle handle, uint8_t* buffer, size_t capacity, size_t& got) override;
  int Write(serial::Handle handle, const uint8_t* data, size_t count, size_t& written) override;
  int SetModemLine(serial::Handle handle, serial::EscapeFunction function) override;
  int WaitForInput(serial::Handle handle, uint32_t timeout_us, bool& ready) override;
  uint32_t InputLatencyUs(serial::Handle handle) override;
  std::string ErrorText(int code) override;

 private:
  bool Known(serial::Handle handle) const;
  // Moves every timed arrival that is due by the host clock into the input queue.
  void TakeArrivals();

  std::vector<std::vector<uint8_t>> script_;
  size_t next_piece_ = 0;
  std::deque<uint8_t> input_;
  std::multimap<double, std::vector<uint8_t>> arrivals_;  // host time -> bytes
  std::vector<serial::Handle> handles_;
  serial::Handle next_handle_ = 100;
};

// Installs a backend for the life of the object and restores the previous one.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(serial::Platform* platform);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  serial::Platform* previous_;
};

}  // namespace rivo::testkit
