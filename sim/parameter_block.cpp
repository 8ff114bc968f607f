/*
 * Builds the GetMachineParms reply from a machine's state. BlockData holds the zero-filled data
 * area and lets BuildParameterBlock place each setting by its index in the full reply frame. The
 * new generation and the other generations put settings at different indices, and any index not
 * written stays 0.
 */
#include "sim/parameter_block.h"

#include <algorithm>

#include "sim/frame.h"

namespace rivo::sim {
namespace {

class BlockData {
 public:
  explicit BlockData(std::size_t reply_length) : data_(reply_length - kFrameOverhead, 0) {}
  void Put(std::size_t reply_index, unsigned value) {
    // Indices are positions in the whole reply, so kDataOffset is subtracted; at() throws for an
    // index outside the data area.
    data_.at(reply_index - kDataOffset) = static_cast<uint8_t>(value & 0xFF);
  }
  // High byte first: limit_time 600 puts 0x02 at index 25 and 0x58 at index 26.
  void Put16(std::size_t reply_index, unsigned value) {
    Put(reply_index, value >> 8);
    Put(reply_index + 1, value);
  }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

}  // namespace

std::vector<uint8_t> BuildParameterBlock(const MachineState& m) {
  const MachineSettings& s = m.settings;
  BlockData block(ParameterBlockLength(m.generation));
  if (m.generation == Generation::kNew) {
    block.Put(11, s.customer);
    block.Put(12, s.sector);
    block.Put(13, s.work_mode);
    block.Put(16, s.rate_a);
    block.Put(17, s.rate_b);
    block.Put(18, s.rate_c);
    block.Put(19, s.interval);
    block.Put(20, s.infrared_mode);
    block.Put(21, s.display_mode);
    block.Put16(25, s.limit_time);
    block.Put16(34, s.pulse_value);
    block.Put(36, s.flowmeter_check);
    block.Put(38, s.charging_mode);
    // The lost-card count is capped at 0xFFFF to fit two bytes.
    block.Put16(42, static_cast<unsigned>(std::min<std::size_t>(m.lost_cards.size(), 0xFFFF)));
  } else {
    block.Put(12, s.customer);
    block.Put(13, s.sector);
    block.Put(21, s.rate_a);
    block.Put(22, s.rate_b);
    block.Put(23, s.rate_c);
    block.Put(24, s.infrared_mode);
    block.Put(25, s.display_mode);
    block.Put(41, s.interval);
  }
  const auto number = static_cast<uint8_t>(m.number);
  std::vector<uint8_t> reply = BuildFrame(number, code::kGetMachineParms, block.Data());
  // The frame is built first and index 5 is overwritten afterwards.
  reply[5] = number;
  return reply;
}

}  // namespace rivo::sim
