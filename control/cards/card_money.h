// Money on a card is a whole number of hundredths. The text a host gives is read
// as an exact decimal, never through binary floating point, so "0.125" is 12
// hundredths and "0.375" is 38 (a half goes to the even neighbour).
#pragma once

#include <cstdint>
#include <string>

namespace rivo::cards {

enum class MoneyStatus { kOk, kNotANumber, kOutOfRange };

struct MoneyValue {
  MoneyStatus status = MoneyStatus::kNotANumber;
  int32_t hundredths = 0;  // meaningful when status is kOk
};

// Reads an optional sign, digits and at most one "." (at least one digit in all;
// blanks before and after, nothing else) and rounds to hundredths, halves to even. Amounts a
// card cannot hold (below 0 or above 167772.15) are kOutOfRange.
MoneyValue ParseCardMoney(const std::string& text);

// The shortest decimal text of an amount: "12.5", "10", "0.05", "12.34".
std::string FormatCardMoney(int64_t hundredths);

}  // namespace rivo::cards
