// Hexadecimal text helpers shared by the commands and the card methods.
//
// Multi-byte numbers travel high byte first. They are formed from the value's
// upper-case hexadecimal text, left-padded with "0" to an even width, two digits a
// byte, and read back by joining two-digit texts and converting them with HexToNum.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rivo::protocol {

// The first character of `fill` repeated (length - text length) times, then `text`.
// A length below the text's length leaves the text as it is.
std::string PadLeft(const std::string& text, int32_t length, const std::string& fill);

// Replaces `text` by its upper-case form and returns its value; "" gives 0.
// Digits outside 0-9/A-F count by the same arithmetic as HexDigitValue.
int64_t HexToNum(std::string& text);

// The value of one hexadecimal digit character: "0".."9" 0..9, "A".."F" 10..15.
int16_t HexDigitValue(const std::string& c);

// The 6-byte card key buffer, one per host thread (every control of that thread shares it).
std::array<uint8_t, 6>& CardKeyBuffer();

// Replaces `text` by its upper-case form and fills the card key buffer from its
// digits, right to left: the last two digits land at index 5. Of a text longer
// than 12 digits only the last 12 land; of a shorter one the lower indices keep
// their previous values; a pair that is not a hexadecimal byte is skipped.
void HexToBytes(std::string& text);

// The value as upper-case hexadecimal text padded to `bytes` * 2 digits
// (the value must fit; the wire encoding of a multi-byte field).
std::string HexField(uint32_t value, int bytes);

}  // namespace rivo::protocol
