#include "control/cards/card_money.h"

#include <algorithm>
#include <cctype>

#include "control/cards/card_block.h"

namespace rivo::cards {
namespace {

constexpr const char* kBlanks = " \t";

bool AllDigits(const std::string& s) {
  for (char ch : s) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

}  // namespace

MoneyValue ParseCardMoney(const std::string& written) {
  // Blanks around the number are no part of it, as for any number the host types.
  const size_t begin = written.find_first_not_of(kBlanks);
  if (begin == std::string::npos) return {};
  const std::string text = written.substr(begin, written.find_last_not_of(kBlanks) - begin + 1);
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const size_t dot = text.find('.', pos);
  std::string whole = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return {};
  if (!AllDigits(whole) || !AllDigits(fraction)) return {};

  const size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "" : whole.substr(first);
  // Nine digits are far beyond what a card holds and still exact in 64 bits.
  if (whole.size() > 9) return {MoneyStatus::kOutOfRange, 0};

  int64_t value = 0;
  for (char ch : whole) value = value * 10 + (ch - '0');
  fraction.resize(std::max<size_t>(fraction.size(), 2), '0');
  value = value * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');

  // The digits beyond the hundredths decide the rounding: above a half rounds up,
  // below down, an exact half to the even neighbour.
  const std::string rest = fraction.substr(2);
  if (!rest.empty()) {
    const bool above_half_digit = rest[0] > '5';
    const bool half_digit = rest[0] == '5';
    const bool more = rest.find_first_not_of('0', 1) != std::string::npos;
    if (above_half_digit || (half_digit && (more || value % 2 == 1))) ++value;
  }
  if (negative) value = -value;
  if (value < 0 || value > kMaxCardAmount) return {MoneyStatus::kOutOfRange, 0};
  return {MoneyStatus::kOk, static_cast<int32_t>(value)};
}

std::string FormatCardMoney(int64_t hundredths) {
  const bool negative = hundredths < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 100);
  const auto cents = static_cast<unsigned>(magnitude % 100);
  if (cents != 0) {
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
  }
  return text;
}

}  // namespace rivo::cards
