/*
 * Builds request frames and their check bytes. BuildRequest checks the data against the command's
 * length before BuildFrame lays out the header, the address, the length byte, the data, the check
 * bytes and the end byte.
 */
#include "control/protocol/frame.h"

namespace rivo::protocol {

CheckBytes ComputeCheckBytes(const uint8_t* data, size_t size, uint8_t xor_seed, uint8_t sum_seed) {
  uint8_t x = xor_seed;
  uint32_t sum = sum_seed;
  for (size_t i = 0; i < size; ++i) {
    x = static_cast<uint8_t>(x ^ data[i]);
    // Taking sum % 256 first keeps the running sum below 512, and its low byte stays the same as
    // that of the full sum.
    sum = (sum % 256) + data[i];
  }
  // For data 01 02 the XOR byte is 03 and the SUM byte is (3 + 3) % 256 = 06.
  return {x, static_cast<uint8_t>((sum % 256 + x) % 256)};
}

Bytes BuildFrame(uint8_t machine, uint8_t code, const Bytes& data) {
  Bytes frame;
  frame.reserve(11 + data.size());
  frame.insert(frame.end(), std::begin(kFrameHeader), std::end(kFrameHeader));
  frame.push_back(machine);
  frame.push_back(0xFF);
  frame.push_back(code);
  frame.push_back(static_cast<uint8_t>(data.size()));
  frame.insert(frame.end(), data.begin(), data.end());
  const CheckBytes check = ComputeCheckBytes(data.data(), data.size());
  frame.push_back(check.xor_byte);
  frame.push_back(check.sum_byte);
  frame.push_back(kFrameEnd);
  return frame;
}

std::optional<Bytes> BuildRequest(uint8_t machine, const CommandDescriptor& command, const Bytes& data) {
  if (data.size() != command.data_length) return std::nullopt;
  return BuildFrame(machine, command.code, data);
}

}  // namespace rivo::protocol
