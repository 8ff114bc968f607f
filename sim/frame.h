// The wire frame of the controller line, as the machines see it.
//
//   index   0  1  2  3   4        5   6     7   8 .. 7+N   8+N   9+N   10+N
//   byte   96 34 55 88   machine  FF  code  N   data       XOR   sum   83
//
// Requests and replies share this shape. Only the N data bytes enter the two check
// bytes: XOR is their exclusive-or, sum is (their sum + XOR) mod 256.
// The simulator keeps its own copy of these few rules on purpose: it is the other
// end of the wire and must be able to disagree with a client that gets them wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rivo::sim {

inline constexpr std::array<uint8_t, 4> kFrameHeader{0x96, 0x34, 0x55, 0x88};
inline constexpr uint8_t kFrameMarker = 0xFF;      // index 5
inline constexpr uint8_t kFrameEnd = 0x83;         // last byte
inline constexpr std::size_t kFrameOverhead = 11;  // a frame is 11 + N bytes
inline constexpr std::size_t kDataOffset = 8;      // first data byte
inline constexpr uint8_t kBroadcastMachine = 0;    // the display broadcast; nobody answers it

// A well-formed request as the parser hands it over.
struct Frame {
  uint8_t machine = 0;
  uint8_t code = 0;
  std::vector<uint8_t> data;
};

struct CheckBytes {
  uint8_t xor_byte = 0;
  uint8_t sum_byte = 0;
};

CheckBytes ComputeCheckBytes(std::span<const uint8_t> data);

// Header, machine, FF, code, N, data, XOR, sum, 83. Data longer than 255 bytes is cut.
std::vector<uint8_t> BuildFrame(uint8_t machine, uint8_t code, std::span<const uint8_t> data);

}  // namespace rivo::sim
