// The request frame every device command sends:
//   96 34 55 88 | machine | FF | code | N | N data bytes | XOR | SUM | 83
// Only the data bytes enter the check bytes: XOR is their exclusive-or, SUM is
// (their sum mod 256 + XOR) mod 256.
#pragma once

#include <cstdint>
#include <optional>

#include "control/protocol/command_descriptor.h"
#include "control/variant.h"

namespace rivo::protocol {

inline constexpr uint8_t kFrameHeader[4] = {0x96, 0x34, 0x55, 0x88};
inline constexpr uint8_t kFrameEnd = 0x83;

struct CheckBytes {
  uint8_t xor_byte = 0;
  uint8_t sum_byte = 0;
};

// Check bytes over `data`, starting from the two seeds (0 for a frame).
CheckBytes ComputeCheckBytes(const uint8_t* data, size_t size, uint8_t xor_seed = 0, uint8_t sum_seed = 0);

// A frame of 11 + data.size() bytes.
Bytes BuildFrame(uint8_t machine, uint8_t code, const Bytes& data);

// The request of `command` for `machine`; nullopt when `data` is not the N bytes its
// row says the command carries (a machine would read such a frame wrongly).
std::optional<Bytes> BuildRequest(uint8_t machine, const CommandDescriptor& command, const Bytes& data);

}  // namespace rivo::protocol
