// The settings text of a port, "baud=9600 parity=N data=8 stop=1", read into a
// LineState. Keys and values are case-insensitive and separated by blanks; a key
// that is absent keeps the value the state already had.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "control/serial/platform.h"

namespace rivo::serial {

// Rates a line may run at: the standard termios rates from 50 to 4000000.
std::span<const uint32_t> StandardBaudRates();
bool IsStandardBaudRate(uint32_t baud);

// Changes `state` from `settings`. 0 on success; kErrorInvalidArgument (EINVAL,
// ERROR_INVALID_PARAMETER on Windows) for an empty or malformed
// text, an unknown key, a rate that is not standard, parity other than N/E/O, data
// bits outside 5..8 or stop bits other than 1 or 2; `state` is then left as it was.
int ParseLineSettings(const std::string& settings, LineState& state);

}  // namespace rivo::serial
