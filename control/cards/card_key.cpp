/*
 * Turns a card's serial number into its 6-byte sector key. The serial text is read as four
 * hexadecimal byte pairs g0..g3. Each of k0..k3 comes from one of two formulas, chosen by a test
 * on one serial byte. k4 and k5 then mix the bytes already made, so the steps must run in order. A
 * step whose value LowByte cannot convert ends the derivation there.
 */
#include "control/cards/card_key.h"

#include <cctype>

#include "control/cards/card_constants.h"
#include "control/protocol/hex_text.h"

namespace rivo::cards {

namespace c = constants;

namespace {
// LowByte(value) XOR `with`; nullopt when the value cannot be converted.
std::optional<uint8_t> LowXor(int64_t value, int32_t with) {
  const auto low = LowByte(value);
  if (!low) return std::nullopt;
  return static_cast<uint8_t>(*low ^ with);
}
}  // namespace

std::optional<uint8_t> LowByte(int64_t value) {
  // Because negatives are refused before masking, any value from 0 up to the int64 maximum gives a
  // result in 0..255.
  if (value < 0) return std::nullopt;
  return static_cast<uint8_t>(value & 0xFF);
}

std::string SerialText(uint32_t serial) { return protocol::HexField(serial, 4); }

bool DeriveCardKey(const std::string& serial_text, CardKey& key) {
  if (serial_text.size() != 8) return false;
  for (char ch : serial_text) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  }
  std::array<int32_t, 4> g{};
  for (size_t i = 0; i < 4; ++i) {
    // Pair i is characters 2i and 2i+1, so "0000ABCD" gives g0=0x00, g1=0x00, g2=0xAB and g3=0xCD;
    // each g is 0..255.
    std::string pair = serial_text.substr(i * 2, 2);
    g[i] = static_cast<int32_t>(protocol::HexToNum(pair));
  }
  const auto [g0, g1, g2, g3] = g;

  const auto k0 = g0 < c::kK0Threshold ? LowXor(g0 ^ c::kK0Mask, g3) : LowByte(g0 ^ (g3 + c::kK0Offset));
  if (!k0) return false;
  key[0] = *k0;

  const auto k1 = g1 % c::kK1Divisor != 0 ? LowByte(g1 * c::kK1Multiplier + g2 + c::kK1Offset)
                                          : LowByte(g3 * c::kK1AltMultiplier + g0);
  if (!k1) return false;
  key[1] = *k1;

  const auto k2 = g2 < c::kK2Threshold
                      ? LowByte(((g2 + c::kK2Offset) ^ c::kK2Mask) * c::kK2Multiplier)
                      : LowByte(((g2 * c::kK2HighMultiplier) ^ c::kK2Mask) * c::kK2HighOuterMultiplier);
  if (!k2) return false;
  key[2] = *k2;

  // Below zero, the low byte is that of the two's complement.
  const auto k3 = g3 % c::kK3Divisor == 0
                      ? LowXor(g3 + c::kK3Offset, c::kK3Mask)
                      : std::optional<uint8_t>(static_cast<uint8_t>(
                            (static_cast<uint32_t>(g3 - c::kK3Subtrahend) & 0xFFu) ^ c::kK3AltMask));
  if (!k3) return false;
  key[3] = *k3;

  // k4 reads k0..k3, so it can only come after them; its formula is chosen by comparing k1 with
  // k0.
  const auto k4 = *k1 < *k0 ? LowXor(*k1 + *k2, *k0) : LowXor(*k3 + *k0, *k1);
  if (!k4) return false;
  key[4] = *k4;

  key[5] = static_cast<uint8_t>(*k4 ^ *k3 ^ *k2);
  return true;
}

}  // namespace rivo::cards
