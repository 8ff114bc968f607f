/*
 * Turns one record text into RecordFields. Split cuts the text at every '|' and keeps empty
 * pieces. DecodeRecord checks the piece count for the layout and parses each number with Whole
 * (digits only, at most 12 of them, up to a cap) or ParseHundredths. It returns nothing as soon as
 * any check fails. The date piece only has to be non-empty; IsDateTimeText decides the valid mark.
 */
#include "collect/record_fields.h"

#include <charconv>
#include <vector>

namespace rivo::collect {
namespace {

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    // With no bar left, bar - at is huge and substr takes the rest. "a||b" gives three pieces with
    // an empty middle one, so an empty field fails a check instead of shifting the fields after
    // it.
    const std::size_t bar = text.find('|', at);
    out.push_back(text.substr(at, bar - at));
    if (bar == std::string::npos) return out;
    at = bar + 1;
  }
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<int64_t> Whole(const std::string& s, int64_t max) {
  // At most 12 digits always fit int64_t, so from_chars needs no error check here; "007" passes as
  // 7.
  if (!AllDigits(s) || s.size() > 12) return std::nullopt;
  int64_t n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  if (n > max) return std::nullopt;
  return n;
}

// "12.34": digits, a point, exactly two digits.
std::optional<int64_t> ParseHundredths(const std::string& s) {
  const std::size_t point = s.find('.');
  // For "12.34" the point is at 2 and the size is 5, so 5 - 2 = 3. "12.3", "12.345" and "1.2.3"
  // fail this test; "12.3." passes it but its cents "3." are not digits.
  if (point == std::string::npos || s.size() - point != 3) return std::nullopt;
  const auto whole = Whole(s.substr(0, point), 1'000'000'000);
  const auto cents = Whole(s.substr(point + 1), 99);
  if (!whole || !cents) return std::nullopt;
  return *whole * 100 + *cents;
}

}  // namespace

// The control writes a date and time in this pattern only when it is a real one.
bool IsDateTimeText(const std::string& s) {
  static const char pattern[] = "dddd-dd-dd dd:dd:dd";
  // sizeof counts the array's terminating null, so the length compared is 19.
  if (s.size() != sizeof pattern - 1) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (pattern[i] == 'd' ? !digit : s[i] != pattern[i]) return false;
  }
  return true;
}

std::optional<RecordFields> DecodeRecord(const std::string& text, Layout layout) {
  const std::vector<std::string> f = Split(text);
  const bool charger = layout == Layout::kCharger;
  // The charger layout has six pieces: its charger byte at index 3 moves the amount and record
  // byte one place on.
  if (f.size() != (charger ? 6u : 5u)) return std::nullopt;
  RecordFields r;
  const auto leading = Whole(f[0], 65535);
  const auto card = Whole(f[2], 16777215);
  const auto amount = ParseHundredths(f[charger ? 4 : 3]);
  const auto byte = Whole(f[charger ? 5 : 4], 255);
  // The card text must be at least 8 characters, so a small card number has to come padded, as
  // "00001234" is, even though its value is 1234.
  if (!leading || !card || f[2].size() < 8 || !amount || !byte || f[1].empty()) return std::nullopt;
  r.leading = *leading;
  r.date_time = f[1];
  r.date_valid = IsDateTimeText(f[1]);
  r.card = *card;
  r.amount = *amount;
  r.record_byte = static_cast<int>(*byte);
  if (charger) {
    const auto c = Whole(f[3], 255);
    if (!c) return std::nullopt;
    r.charger = static_cast<int>(*c);
  }
  return r;
}

std::string AmountText(int64_t hundredths) { return records::Hundredths(static_cast<uint64_t>(hundredths)); }

}  // namespace rivo::collect
