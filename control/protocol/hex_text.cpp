#include "control/protocol/hex_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace rivo::protocol {

namespace {
void ToUpper(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The digit value by character code: below ":" a decimal digit, else code - 55.
int DigitByCode(unsigned char a) { return a < 58 ? a - 48 : a - 55; }
// Below ":" only "0".."9" are digits; "/" or a blank is no digit at all.
bool DigitBelowColonOk(unsigned char a) { return a >= 58 || std::isdigit(a); }
}  // namespace

std::string PadLeft(const std::string& text, int32_t length, const std::string& fill) {
  const auto have = static_cast<int32_t>(text.size());
  if (length <= have || fill.empty()) return text;
  std::string out(static_cast<size_t>(length - have), fill[0]);
  out.append(text);
  return out;
}

int16_t HexDigitValue(const std::string& c) {
  if (c.empty()) return 0;
  const int a = static_cast<unsigned char>(c[0]);
  const int sign = (a > 64) - (a < 64);
  // (a - 48) - (sign + 1) * 7 / 2, the half rounded to the even neighbour: the
  // quotient is 0, 3.5 or 7, and 3.5 (only for "@") rounds to 4.
  const double v = (a - 48) - std::nearbyint((sign + 1) * 7 / 2.0);
  return static_cast<int16_t>(v);
}

int64_t HexToNum(std::string& text) {
  ToUpper(text);
  int64_t value = 0;
  for (char c : text) value = value * 16 + HexDigitValue(std::string(1, c));
  return value;
}

std::array<uint8_t, 6>& CardKeyBuffer() {
  thread_local std::array<uint8_t, 6> key{};
  return key;
}

void HexToBytes(std::string& text) {
  ToUpper(text);
  auto& key = CardKeyBuffer();
  const auto length = static_cast<long>(text.size());
  for (long i = 1; i <= length; i += 2) {
    const unsigned char low = static_cast<unsigned char>(text[static_cast<size_t>(length - i)]);
    // An odd-length text has no partner for its first digit; it pairs with itself.
    const long hi_pos = length - i - 1;
    const unsigned char high = static_cast<unsigned char>(text[static_cast<size_t>(hi_pos >= 0 ? hi_pos : 0)]);
    const long index = 5 - (i - 1) / 2;
    const int value = DigitByCode(low) + 16 * DigitByCode(high);
    // A pair is stored whenever it makes a byte: a character from ":" up counts as
    // its code - 55 ("G" is 16, so "0G" is 0x10), one below ":" must be a decimal digit.
    if (index < 0 || value < 0 || value > 255 || !DigitBelowColonOk(low) || !DigitBelowColonOk(high)) continue;
    key[static_cast<size_t>(index)] = static_cast<uint8_t>(value);
  }
}

std::string HexField(uint32_t value, int bytes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", value);
  return PadLeft(buf, bytes * 2, "0");
}

}  // namespace rivo::protocol
