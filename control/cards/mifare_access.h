// The access bits of a Mifare Classic sector trailer, and what they let key A do.
// The card model enforces them; a reader library reads them before it rewrites a
// trailer, so that a key change never locks a sector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace rivo::cards {

// Access condition of one block: bits C1 C2 C3 as the number C1*4 + C2*2 + C3.
using AccessCondition = int;

// Where the access bits lie in a trailer (bytes 6..8, then the free byte 9) and
// where key B starts.
inline constexpr size_t kAccessBitsAt = 6;
inline constexpr size_t kKeyBAt = 10;

// Conditions of blocks 0..3 of a sector from trailer bytes 6..8, or nothing when
// the inverted copies disagree (a card would lock such a sector for good).
inline std::optional<std::array<AccessCondition, 4>> DecodeAccessBits(const uint8_t* bytes3) {
  // Byte 6: ~C2 (high nibble) ~C1 (low); byte 7: C1 (high) ~C3 (low); byte 8: C3 (high) C2 (low),
  // bit n of each nibble for block n of the sector.
  const int c1 = bytes3[1] >> 4, c2 = bytes3[2] & 0xF, c3 = bytes3[2] >> 4;
  const int not_c1 = bytes3[0] & 0xF, not_c2 = bytes3[0] >> 4, not_c3 = bytes3[1] & 0xF;
  if ((c1 ^ not_c1) != 0xF || (c2 ^ not_c2) != 0xF || (c3 ^ not_c3) != 0xF) return std::nullopt;
  std::array<AccessCondition, 4> conditions{};
  for (size_t block = 0; block < 4; ++block) {
    conditions[block] = ((c1 >> block) & 1) << 2 | ((c2 >> block) & 1) << 1 | ((c3 >> block) & 1);
  }
  return conditions;
}

// Trailer bytes 6..8 for the conditions of blocks 0..3: the inverse of DecodeAccessBits.
inline std::array<uint8_t, 3> EncodeAccessBits(const std::array<AccessCondition, 4>& conditions) {
  int c1 = 0, c2 = 0, c3 = 0;
  for (size_t block = 0; block < 4; ++block) {
    c1 |= ((conditions[block] >> 2) & 1) << block;
    c2 |= ((conditions[block] >> 1) & 1) << block;
    c3 |= (conditions[block] & 1) << block;
  }
  return {static_cast<uint8_t>((~c2 & 0xF) << 4 | (~c1 & 0xF)), static_cast<uint8_t>(c1 << 4 | (~c3 & 0xF)),
          static_cast<uint8_t>(c3 << 4 | c2)};
}

// What key A may do under each condition. Data blocks: 000 read and write; 010,
// 100, 110, 001 read only; 011, 101, 111 nothing (those are key B's).
inline bool DataReadableWithKeyA(AccessCondition c) {
  return c == 0b000 || c == 0b010 || c == 0b100 || c == 0b110 || c == 0b001;
}
inline bool DataWritableWithKeyA(AccessCondition c) { return c == 0b000; }
// Trailers: key A writes key A and key B under 000 and 001 (the transport
// condition), the access bits under 001 only, and reads key B under 000, 010, 001.
inline bool KeyAWritableWithKeyA(AccessCondition t) { return t == 0b000 || t == 0b001; }
inline bool AccessBitsWritableWithKeyA(AccessCondition t) { return t == 0b001; }
inline bool KeyBReadableWithKeyA(AccessCondition t) { return t == 0b000 || t == 0b010 || t == 0b001; }
inline bool KeyBWritableWithKeyA(AccessCondition t) { return t == 0b000 || t == 0b001; }

}  // namespace rivo::cards
