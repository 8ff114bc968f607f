/*
 * Scrambles the 14 data bytes of a card block one by one with the mask table: it adds the mask at
 * the positions listed in kAddedPositions and XORs it everywhere else. It then computes two check
 * bytes over the scrambled bytes with the frame's check-byte routine. Unscrambling recomputes
 * those check bytes first and reverses each byte only when both match.
 */
#include "control/cards/block_scrambling.h"

#include <algorithm>
#include <utility>

#include "control/cards/card_constants.h"
#include "control/protocol/frame.h"

namespace rivo::cards {
namespace {

namespace c = constants;

bool IsAdded(size_t i) {
  return std::find(c::kAddedPositions.begin(), c::kAddedPositions.end(), static_cast<int>(i)) !=
         c::kAddedPositions.end();
}

// The frame's check-byte scheme over bytes 0..13, started from the two seeds.
std::pair<uint8_t, uint8_t> CheckBytes(const CardBlock& scrambled) {
  const protocol::CheckBytes check = protocol::ComputeCheckBytes(scrambled.data(), 14, c::kXorSeed, c::kSumSeed);
  return {check.xor_byte, check.sum_byte};
}

}  // namespace

void ScrambleCardBlock(const CardBlock& plain, CardBlock& scrambled) {
  for (size_t i = 0; i < 14; ++i) {
    scrambled[i] = IsAdded(i) ? static_cast<uint8_t>((plain[i] + c::kBlockMask[i]) % 256)
                              : static_cast<uint8_t>(plain[i] ^ c::kBlockMask[i]);
  }
  const auto [x, sum] = CheckBytes(scrambled);
  scrambled[14] = x;
  scrambled[15] = sum;
}

bool UnscrambleCardBlock(const CardBlock& scrambled, CardBlock& plain) {
  const auto [x, sum] = CheckBytes(scrambled);
  if (scrambled[14] != x || scrambled[15] != sum) return false;
  for (size_t i = 0; i < 14; ++i) {
    // 256 is added before the mask is subtracted so the difference never goes below zero; the
    // modulo then undoes the wrap-around of the scrambling addition.
    plain[i] = IsAdded(i) ? static_cast<uint8_t>((scrambled[i] + 256 - c::kBlockMask[i]) % 256)
                          : static_cast<uint8_t>(scrambled[i] ^ c::kBlockMask[i]);
  }
  return true;
}

}  // namespace rivo::cards
