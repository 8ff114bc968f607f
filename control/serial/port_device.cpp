/*
 * Maps a port name with a COM number to its variable RIVO_COM<n> and the device that variable
 * names.
 */
#include "control/serial/port_device.h"

#include <cstdlib>

#include "control/serial/device_name.h"

namespace rivo::serial {

std::string PortDeviceVariable(int n) { return "RIVO_COM" + std::to_string(n); }

std::optional<PortDevice> PortDeviceOf(const std::string& name) {
  const std::optional<int> n = ComNumberOf(name);
  if (!n) return std::nullopt;
  PortDevice named{PortDeviceVariable(*n), ""};
  const char* value = std::getenv(named.variable.c_str());
  // An unset or empty variable names no device, so the port gets none.
  if (value == nullptr || *value == '\0') return std::nullopt;
  named.device = value;
  return named;
}

}  // namespace rivo::serial
