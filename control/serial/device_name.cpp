#include "control/serial/device_name.h"

#include <cctype>
#include <string_view>

namespace rivo::serial {

std::optional<int> ComNumberOf(const std::string& name) {
  std::string_view s(name);
  if (s.starts_with("\\\\.\\")) s.remove_prefix(4);
  // "COM" plus one to four characters, so any number taken stays below 10000; "COM0" passes here
  // and is refused below.
  if (s.size() < 4 || s.size() > 7) return std::nullopt;
  for (size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return std::nullopt;
  }
  s.remove_prefix(3);
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1) return std::nullopt;
  return n;
}

}  // namespace rivo::serial
