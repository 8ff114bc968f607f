// The user data block: what a user card carries, in block 60.
//
//   byte  0      card type
//   bytes 1-3    00 00 7C (the fixed value 124)
//   bytes 4-6    amount in hundredths, 24 bits, high byte first
//   bytes 7-9    card number, 24 bits, high byte first
//   byte  10     last byte (0)
//   bytes 11-12  0
//   byte  13     1
//   bytes 14-15  0 (the check bytes once scrambled)
#pragma once

#include <cstdint>
#include <optional>

#include "control/cards/block_scrambling.h"

namespace rivo::cards {

inline constexpr int32_t kMaxCardType = 255;
inline constexpr int32_t kMaxCardAmount = 0xFFFFFF;  // hundredths: 167772.15
inline constexpr int32_t kMaxCardNumber = 0xFFFFFF;

// Clears the block and fills it as laid out above; 0. A value its bytes cannot
// hold (negative, type or last byte above 255, a 24-bit value above 16777215)
// stops the builder with -1, the bytes not yet stored remaining 0.
int32_t BuildCardBlock(int32_t type, int32_t fixed, int32_t amount, int32_t number, CardBlock& block, int32_t last);

struct UserCardFields {
  int32_t type = 0;
  int32_t amount = 0;  // hundredths
  int32_t number = 0;
};

// The fields of a plain block.
UserCardFields ReadCardFields(const CardBlock& plain);

// The fields of a scrambled block whose check bytes match, whatever bytes 1 to 3
// hold (other programs of the family may write another value there); nullopt for
// a block whose check bytes do not match: damaged, or not a user block.
std::optional<UserCardFields> DecodeUserBlock(const CardBlock& scrambled);

}  // namespace rivo::cards
