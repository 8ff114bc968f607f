/*
 * Parses a comma-separated list of machine numbers and N-M ranges into a sorted list without
 * duplicates. Each item is split at its first dash and both ends are parsed as whole decimal
 * numbers. Any bad item fails the whole list with a message in error, and the numbers already
 * collected are dropped.
 */
#include "sim/machine_list.h"

#include <algorithm>
#include <charconv>

namespace rivo::sim {
namespace {

// Accepts only a complete decimal number: an empty string, trailing characters or a value outside
// int give nothing.
std::optional<int> ParseNumber(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<int>> ParseMachineList(std::string_view text, std::string& error) {
  std::vector<int> numbers;
  if (text.empty()) {
    error = "machine list is empty";
    return std::nullopt;
  }
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const auto first = ParseNumber(item.substr(0, dash));
    // Without a dash the item is a range of one number; with a second dash the tail, such as "2-3"
    // in "1-2-3", fails to parse.
    const auto last = dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1));
    if (!first || !last) {
      error = "machine list item \"" + std::string(item) + "\" is not N or N-M";
      return std::nullopt;
    }
    // "0-3" fails the lower bound and "5-2" runs downward; both fail the list.
    if (*first < 1 || *last > 255 || *first > *last) {
      error = "machine list item \"" + std::string(item) +
              "\" must lie within 1-255 and run upward (0 is the broadcast address)";
      return std::nullopt;
    }
    for (int n = *first; n <= *last; ++n) numbers.push_back(n);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Overlapping items such as "1-3,2-4" give 1, 2, 3 and 4, each once.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace rivo::sim
