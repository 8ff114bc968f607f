/*
 * Builds the RIVO_COM<n> variable names in one place and reads the device variable from the
 * environment.
 */
#include "control/serial/port_variables.h"

#include <cstdlib>

namespace rivo::serial {

std::string PortVariable(int port, std::string_view setting) {
  std::string name = "RIVO_COM" + std::to_string(port);
  if (!setting.empty()) name.append("_").append(setting);
  return name;
}

std::optional<std::string> NamedDevice(int port) {
  const char* path = std::getenv(PortVariable(port).c_str());
  // An empty value counts the same as an unset one.
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::string(path);
}

}  // namespace rivo::serial
