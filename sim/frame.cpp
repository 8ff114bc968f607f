/*
 * Computes a frame's two check bytes from its data alone and builds a whole frame around a data
 * block.
 */
#include "sim/frame.h"

#include <algorithm>

namespace rivo::sim {

CheckBytes ComputeCheckBytes(std::span<const uint8_t> data) {
  uint8_t x = 0;
  unsigned sum = 0;
  for (uint8_t b : data) {
    x = static_cast<uint8_t>(x ^ b);
    sum = (sum + b) % 256;
  }
  // For data {01, 02}: XOR is 03, the sum is 03, and the sum byte is (3 + 3) mod 256 = 06; empty
  // data gives 00 00.
  return {x, static_cast<uint8_t>((sum + x) % 256)};
}

std::vector<uint8_t> BuildFrame(uint8_t machine, uint8_t code, std::span<const uint8_t> data) {
  // N is a single byte, so more than 255 data bytes could not be described.
  data = data.first(std::min<std::size_t>(data.size(), 255));
  std::vector<uint8_t> out(kFrameHeader.begin(), kFrameHeader.end());
  out.reserve(kFrameOverhead + data.size());
  out.push_back(machine);
  out.push_back(kFrameMarker);
  out.push_back(code);
  out.push_back(static_cast<uint8_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  const CheckBytes check = ComputeCheckBytes(data);
  out.push_back(check.xor_byte);
  out.push_back(check.sum_byte);
  out.push_back(kFrameEnd);
  return out;
}

}  // namespace rivo::sim
