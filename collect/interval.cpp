/*
 * Parses a number followed by a unit, repeated, with units from the largest down and each used
 * once, then checks the total against the bounds. IntervalText writes seconds back out the same
 * way.
 */
#include "collect/interval.h"

#include <cmath>
#include <cstdio>

namespace rivo::collect {
namespace {

struct Unit {
  char name;
  long long seconds;
};
constexpr Unit kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};

}  // namespace

std::optional<double> ParseInterval(const std::string& text, std::string& error) {
  const std::string form = "\"" + text + "\" is not an interval like \"15m\", \"90s\", \"1h30m\" or \"1d\"";
  long long total = 0;
  std::size_t at = 0, next_unit = 0;
  while (at < text.size()) {
    long long n = 0;
    const std::size_t digits = at;
    // Digits stop being read once n passes the longest interval, so n cannot overflow. The check
    // that follows refuses it.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && n <= kLongestInterval) {
      n = n * 10 + (text[at++] - '0');
    }
    // This fails when there are no digits, when the digits end the text (as in "15"), or when the
    // number is too large.
    if (at == digits || at == text.size() || n > kLongestInterval) {
      error = at == text.size() && at != digits && n <= kLongestInterval
                  ? "\"" + text + "\" needs a unit: s, m, h or d (\"15m\")"
                  : form;
      return std::nullopt;
    }
    // The unit search starts after the last unit used, so "1h30m" parses, but "30m1h" and "1h1h"
    // do not.
    std::size_t u = next_unit;
    while (u < std::size(kUnits) && kUnits[u].name != text[at]) ++u;
    if (u == std::size(kUnits)) {
      error = form;
      return std::nullopt;
    }
    total += n * kUnits[u].seconds;
    next_unit = u + 1;
    ++at;
  }
  // An empty text never enters the loop and would otherwise give 0.
  if (text.empty()) {
    error = form;
    return std::nullopt;
  }
  if (total < kShortestInterval || total > kLongestInterval) {
    error = "\"" + text + "\" is outside " + IntervalText(static_cast<double>(kShortestInterval)) + ".." +
            IntervalText(static_cast<double>(kLongestInterval));
    return std::nullopt;
  }
  return static_cast<double>(total);
}

std::string IntervalText(double seconds) {
  // Fractions and values under one second get one decimal: 0.5 gives "0.5s".
  if (seconds != std::floor(seconds) || seconds < 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", seconds);
    return text;
  }
  auto left = static_cast<long long>(seconds);
  std::string out;
  // For 5400 seconds, h gives "1h" and leaves 1800, then m gives "30m": "1h30m".
  for (const Unit& unit : kUnits) {
    if (left >= unit.seconds) {
      out += std::to_string(left / unit.seconds) + unit.name;
      left %= unit.seconds;
    }
  }
  return out;
}

}  // namespace rivo::collect
