// How long between the starts of two collection passes, as people write it:
// "15m", "90s", "1h30m", "1d" (units s, m, h, d; parts from the largest down).
#pragma once

#include <optional>
#include <string>

namespace rivo::collect {

// Intervals from one second to a week.
inline constexpr long long kShortestInterval = 1;
inline constexpr long long kLongestInterval = 7 * 24 * 3600;

// The interval's seconds, or nothing with `error` saying why ("\"15\" needs a unit: ...").
std::optional<double> ParseInterval(const std::string& text, std::string& error);

// Seconds as the shortest such text: 900 -> "15m", 5400 -> "1h30m", 0.5 -> "0.5s".
std::string IntervalText(double seconds);

}  // namespace rivo::collect
