#include "control/serial/device_name.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace rivo::serial {

std::optional<int> ComNumberOf(const std::string& name) {
  std::string_view s(name);
  if (s.starts_with("\\\\.\\")) s.remove_prefix(4);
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

std::optional<std::string> DevicePathOf(const std::string& name) {
  std::optional<int> n = ComNumberOf(name);
  if (!n) return std::nullopt;
  const std::string var = "RIVO_COM" + std::to_string(*n);
  if (const char* path = std::getenv(var.c_str()); path && *path) return std::string(path);
  return "/dev/ttyS" + std::to_string(*n - 1);
}

}  // namespace rivo::serial
