// The user data block is stored scrambled, followed by two check bytes, so that a
// block is only readable with this system's mask table and a damaged or foreign
// block is recognised.
#pragma once

#include <array>
#include <cstdint>

namespace rivo::cards {

using CardBlock = std::array<uint8_t, 16>;

// Scrambles plain bytes 0..13 into scrambled[0..13] and appends the two check
// bytes at 14 and 15. Plain bytes 14 and 15 are ignored.
void ScrambleCardBlock(const CardBlock& plain, CardBlock& scrambled);

// Checks the two check bytes of a scrambled block and, when they match, writes
// the plain bytes 0..13 (plain[14..15] are not written) and returns true. When
// they do not match, returns false and leaves `plain` untouched.
bool UnscrambleCardBlock(const CardBlock& scrambled, CardBlock& plain);

}  // namespace rivo::cards
