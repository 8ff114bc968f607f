/*
 * Parses a blank-separated key=value settings text into a LineState. ParseLineSettings splits the
 * text into tokens on spaces and tabs and hands each key and value to ApplyPair. ApplyPair checks
 * the value's range and writes one field of a working copy. The copy replaces the caller's state
 * only after every token has passed, and a text with no token at all is refused.
 */
#include "control/serial/line_settings.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "control/serial/system_errors.h"

namespace rivo::serial {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A whole decimal number and nothing else.
bool ParseNumber(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  // For an unsigned value, from_chars takes no sign or leading blank, so "-1" fails; a number too
  // large for uint32_t fails through its error code.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ApplyPair(std::string_view key, std::string_view value, LineState& state) {
  const std::string k = Lower(key);
  uint32_t n = 0;
  if (k == "baud") {
    // Any rate: the driver, not a list, says what the device can run at.
    if (!ParseNumber(value, n) || n == 0) return false;
    state.baud = n;
  } else if (k == "parity") {
    if (value.size() != 1) return false;
    char p = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    if (p != 'N' && p != 'E' && p != 'O') return false;
    state.parity = p;
  } else if (k == "data") {
    if (!ParseNumber(value, n) || n < 5 || n > 8) return false;
    state.data_bits = static_cast<uint8_t>(n);
  } else if (k == "stop") {
    if (!ParseNumber(value, n) || (n != 1 && n != 2)) return false;
    state.stop_bits = static_cast<uint8_t>(n);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int ParseLineSettings(const std::string& settings, LineState& state) {
  // Work on a copy so that a text rejected half-way changes nothing.
  LineState next = state;
  std::string_view rest(settings);
  bool any = false;
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \t");
    std::string_view token = rest.substr(0, end);
    // The last token has no blank after it (end is npos), so the rest is emptied and the loop
    // ends.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    size_t eq = token.find('=');
    // A token without '=' or with nothing before it, e.g. "baud" or "=8", is refused; "baud="
    // reaches ApplyPair with an empty value, which each key refuses.
    if (eq == std::string_view::npos || eq == 0) return kErrorInvalidArgument;
    if (!ApplyPair(token.substr(0, eq), token.substr(eq + 1), next)) return kErrorInvalidArgument;
    any = true;
  }
  if (!any) return kErrorInvalidArgument;
  state = next;
  return 0;
}

}  // namespace rivo::serial
