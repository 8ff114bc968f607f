// Serial device names as hosts pass them ("COM3", "\\.\COM12") and the Linux
// device each one stands for.
#pragma once

#include <optional>
#include <string>

namespace rivo::serial {

// The number in "COM<n>" or "\\.\COM<n>" (letters in any case), n from 1 to 9999;
// nothing for any other name.
std::optional<int> ComNumberOf(const std::string& name);

// The device path of a name: the value of RIVO_COM<n> when that variable is set
// and not empty (e.g. /dev/ttyUSB0 or a pseudo-terminal), else /dev/ttyS<n-1>.
// Nothing for a name that is not a COM name.
std::optional<std::string> DevicePathOf(const std::string& name);

}  // namespace rivo::serial
