// The values that every card of this system is keyed and scrambled with.
//
// Cards written by one build can only be read, and their keys only re-derived, by
// a build with these same values: never change them. Golden vectors in the tests
// pin them.
#pragma once

#include <array>
#include <cstdint>

namespace rivo::cards::constants {

// Key A that sector 15 of a card carries from the factory (hexadecimal text, laid
// into the card key buffer by HexToBytes: 5C first).
inline constexpr const char* kTransportKeyText = "5C3E91A7D24B";

// The user data block: block 60, the first block of sector 15.
inline constexpr int32_t kUserSector = 15;
inline constexpr int32_t kUserBlock = 60;
// Bytes 1-3 of every user data block.
inline constexpr int32_t kBlockFixedValue = 124;

// Scrambling: one mask a byte for block bytes 0..13; bytes 2, 6, 9 and 13 are
// added to their mask, the others XORed with it.
inline constexpr std::array<uint8_t, 14> kBlockMask = {0x3A, 0xC5, 0x17, 0x8E, 0x62, 0xD9, 0x4B,
                                                       0xF0, 0x25, 0x9C, 0x71, 0xE8, 0x06, 0xB3};
inline constexpr std::array<int, 4> kAddedPositions = {2, 6, 9, 13};
// Starting values of the two check bytes (XOR check, sum check).
inline constexpr uint8_t kXorSeed = 0x5A;
inline constexpr uint8_t kSumSeed = 0xA7;

// Key derivation from serial bytes g0..g3 (g0 most significant).
// k0
inline constexpr int32_t kK0Threshold = 0x80;
inline constexpr int32_t kK0Mask = 0x6D;
inline constexpr int32_t kK0Offset = 0x1B3;
// k1
inline constexpr int32_t kK1Divisor = 3;
inline constexpr int32_t kK1Multiplier = 7;
inline constexpr int32_t kK1Offset = 0x2C9;
inline constexpr int32_t kK1AltMultiplier = 5;
// k2
inline constexpr int32_t kK2Threshold = 0x60;
inline constexpr int32_t kK2Offset = 0x4F;
inline constexpr int32_t kK2Mask = 0xA5;
inline constexpr int32_t kK2Multiplier = 3;
inline constexpr int32_t kK2HighMultiplier = 11;
inline constexpr int32_t kK2HighOuterMultiplier = 13;
// k3
inline constexpr int32_t kK3Divisor = 4;
inline constexpr int32_t kK3Offset = 0x3E;
inline constexpr int32_t kK3Mask = 0x96;
inline constexpr int32_t kK3Subtrahend = 0x71;
inline constexpr int32_t kK3AltMask = 0x2B;

}  // namespace rivo::cards::constants
