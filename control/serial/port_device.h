// The device a host has named for a port: RIVO_COM<n>, set to a device path
// (/dev/ttyUSB0, a pseudo-terminal, \\.\COM7) or a network address (tcp://HOST:PORT).
#pragma once

#include <optional>
#include <string>

namespace rivo::serial {

struct PortDevice {
  std::string variable;  // "RIVO_COM3"
  std::string device;    // its value
};

// The variable naming port n's device: "RIVO_COM" + n.
std::string PortDeviceVariable(int n);

// What RIVO_COM<n> names for the COM name `name` ("COM3", "\\.\COM12"), when that
// variable is set and not empty; nothing otherwise or for a name that is not a COM name.
std::optional<PortDevice> PortDeviceOf(const std::string& name);

}  // namespace rivo::serial
