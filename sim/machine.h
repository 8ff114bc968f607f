// One simulated controller: applies the requests addressed to it and builds its replies.
//
// Acknowledgements carry one data byte: 0 done, 1 nothing there (no record at that
// position, an empty store). A request whose fixed bytes are not what a correct client
// sends (EE guards, inverted copies, constant 0x00/0x01/0x03 bytes, the amount's top
// byte) or whose value the machine does not know (work mode outside 1-5, display mode
// outside 1-4, spare show outside 1-2, list mode outside 1-2, an impossible clock,
// renumbering to 0) is refused: nothing changes and nothing is answered, so a broken
// client sees a time-out instead of a success that did nothing.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sim/frame.h"
#include "sim/machine_state.h"

namespace rivo::sim {

struct MachineAnswer {
  bool refused = false;
  std::string note;            // what was done or why it was refused, for the log
  std::vector<uint8_t> reply;  // empty: nothing to send (refused, or the display broadcast)
};

class Machine {
 public:
  explicit Machine(MachineState state) : state_(std::move(state)) {}

  // `line_seconds`: whole seconds since the line started; the machine's clock runs on it.
  MachineAnswer Handle(const Frame& request, int64_t line_seconds);

  // A card was used at the machine: a new record stamped with the machine's clock.
  void AddRecord(int64_t line_seconds, std::mt19937_64& rng);

  const MachineState& State() const { return state_; }
  int Number() const { return state_.number; }

 private:
  MachineAnswer Ack(uint8_t code, std::string note, uint8_t status = 0) const;
  MachineAnswer Reply(uint8_t code, std::vector<uint8_t> data, std::string note) const;
  MachineAnswer ReadRecord(const Frame& request, int64_t line_seconds);
  MachineAnswer SetClock(const Frame& request, int64_t line_seconds);

  MachineState state_;
};

}  // namespace rivo::sim
