/*
 * Turns a COM name into the path to open, preferring a device the host named.
 */
#include "control/serial/posix/device_path.h"

#include "control/serial/device_name.h"
#include "control/serial/port_variables.h"

namespace rivo::serial {

std::optional<std::string> DevicePathOf(const std::string& name) {
  std::optional<int> n = ComNumberOf(name);
  if (!n) return std::nullopt;
  if (std::optional<std::string> path = NamedDevice(*n)) return *path;
  // COM3 gives /dev/ttyS2, since ttyS counts from 0.
  return "/dev/ttyS" + std::to_string(*n - 1);
}

}  // namespace rivo::serial
