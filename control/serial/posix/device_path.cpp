#include "control/serial/posix/device_path.h"

#include <cstdlib>

#include "control/serial/device_name.h"

namespace rivo::serial {

std::optional<std::string> DevicePathOf(const std::string& name) {
  std::optional<int> n = ComNumberOf(name);
  if (!n) return std::nullopt;
  const std::string var = "RIVO_COM" + std::to_string(*n);
  if (const char* path = std::getenv(var.c_str()); path && *path) return std::string(path);
  return "/dev/ttyS" + std::to_string(*n - 1);
}

}  // namespace rivo::serial
