// The Linux device a COM name stands for. The termios backend opens this path; on
// Windows the name goes to the system as it is.
#pragma once

#include <optional>
#include <string>

namespace rivo::serial {

// The device path of a name: the value of RIVO_COM<n> when that variable is set
// and not empty (e.g. /dev/ttyUSB0 or a pseudo-terminal), else /dev/ttyS<n-1>.
// Nothing for a name that is not a COM name.
std::optional<std::string> DevicePathOf(const std::string& name);

}  // namespace rivo::serial
