// The machines of a line and the wire's faults, without the wire: bytes in, timed pieces
// of bytes out. Line drives it from a pseudo-terminal; tests and the benchmark may drive
// it directly with times of their choosing. Not thread-safe: one caller at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "sim/faults.h"
#include "sim/frame_log.h"
#include "sim/frame_parser.h"
#include "sim/line_options.h"
#include "sim/machine.h"

namespace rivo::sim {

using SimClock = std::chrono::steady_clock;

// Bytes to write after waiting `wait` (counted from the end of the previous piece).
struct Piece {
  std::chrono::microseconds wait{0};
  std::vector<uint8_t> bytes;
  Verdict kind = Verdict::kReply;  // kReply or kEcho
  int machine = -1;
  std::string note;
};

class LineEngine {
 public:
  // `options` must have passed Validate().
  LineEngine(const LineOptions& options, FrameLog& log, SimClock::time_point start);

  // Takes bytes the client wrote; returns what goes back on the line, in order.
  std::vector<Piece> Receive(std::span<const uint8_t> bytes, SimClock::time_point now);

  // Gives up a partial frame once the line has been quiet for frame_timeout.
  bool HasPartialFrame() const { return parser_.Pending() > 0; }
  void AbandonPartialFrame(SimClock::time_point now);

  // Traffic: a new record on one machine each time NextTrafficAt() has come.
  std::optional<SimClock::time_point> NextTrafficAt() const;
  void RunTraffic(SimClock::time_point now);

  // The line-wide vanish fault has struck: the device is gone.
  bool Vanished() const { return vanished_; }

  std::vector<MachineState> Machines() const;
  const MachineState* Find(int number) const;  // by current number

 private:
  struct Slot {
    Machine machine;
    FaultSet faults;
    std::mt19937_64 rng;
    std::chrono::microseconds answer_delay;
    uint64_t frames = 0;  // addressed to it, for its own vanish fault
  };

  void HandleFrame(const ParseEvent& event, SimClock::time_point now, std::vector<Piece>& out);
  void Transmit(Slot& slot, const std::vector<uint8_t>& request, std::vector<uint8_t> reply, std::vector<Piece>& out,
                double time);
  void Echo(const FaultSet& faults, std::mt19937_64& rng, const std::vector<uint8_t>& request, int machine,
            std::vector<Piece>& out);
  Slot* FindSlot(int number);
  double Seconds(SimClock::time_point now) const;
  void Log(SimClock::time_point now, Direction direction, std::vector<uint8_t> bytes, Verdict verdict, int machine,
           std::string note);

  const LineOptions options_;
  FrameLog& log_;
  SimClock::time_point start_;
  FrameParser parser_;
  std::vector<Slot> slots_;
  FaultSet line_faults_;
  std::vector<uint8_t> held_tail_;  // the tail of a reply, sent when the next request comes
  int held_tail_machine_ = -1;
  std::mt19937_64 line_rng_;
  std::mt19937_64 traffic_rng_;
  SimClock::time_point next_traffic_;
  uint64_t frames_ = 0;
  bool vanished_ = false;
};

}  // namespace rivo::sim
