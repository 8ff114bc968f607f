// The settings text of a port, "baud=9600 parity=N data=8 stop=1", read into a
// LineState. Keys and values are case-insensitive and separated by blanks; a key
// that is absent keeps the value the state already had.
#pragma once

#include <cstdint>
#include <string>

#include "control/serial/platform.h"

namespace rivo::serial {

// Changes `state` from `settings`. 0 on success; kErrorInvalidArgument (EINVAL;
// ERROR_INVALID_PARAMETER on Windows) for an empty or malformed
// text, an unknown key, a rate that is not a whole number from 1 up, parity other
// than N/E/O, data bits outside 5..8 or stop bits other than 1 or 2; `state` is
// then left as it was. Whether the device can run at the rate is for its driver to
// say when the state is applied.
int ParseLineSettings(const std::string& settings, LineState& state);

}  // namespace rivo::serial
