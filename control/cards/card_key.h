// Every user card is keyed with its own sector key, derived from its serial number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace rivo::cards {

using CardKey = std::array<uint8_t, 6>;

// The low 8 bits of a value; a negative value cannot be converted (nullopt).
std::optional<uint8_t> LowByte(int64_t value);

// The serial number as the key derivation reads it: upper-case hexadecimal,
// left-padded with "0" to 8 characters ("0000ABCD").
std::string SerialText(uint32_t serial);

// Derives the 6-byte card key from the 8-character serial text into key[0..5].
// Returns false, leaving the key untouched, when the text is not 8 hexadecimal
// digits. If a step cannot convert its value the derivation stops there and the
// key bytes not yet made keep their previous contents (false as well).
bool DeriveCardKey(const std::string& serial_text, CardKey& key);

}  // namespace rivo::cards
