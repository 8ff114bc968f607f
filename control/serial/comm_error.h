// The link's error record, one per thread: the last failure of any port on the
// calling thread, kept until its next failure overwrites it. Internal to the serial
// link; CommGetError reads it.
#pragma once

#include <cstdint>
#include <string>

#include "control/serial/platform.h"
#include "control/serial/port_table.h"

namespace rivo::serial {

// Records the failure `code` of the step named `function`, with the system's
// text for the code as the message. Returns the code.
int32_t CommSetErr(const CommLock& held, int code, const char* function);

// As CommSetErr, and appends the device's communication error flags:
// "  COMM Error Flags = " and the flags in upper-case hex without leading zeros.
int32_t CommSetErrComm(const CommLock& held, int code, const char* function, Handle handle);

// Records "Port in use." (code -1) for CommOpen. Returns -1.
int32_t CommSetPortInUse(const CommLock& held);

// Records a port number outside 1..255 for `routine` (its bare name).
// Returns kPortOutOfRange.
int32_t CommSetBadPort(const CommLock& held, const char* routine, int port);

// Records an unexpected fault inside `routine` (its bare name). Returns `code`.
int32_t CommSetFault(const CommLock& held, const char* routine, int32_t code, const std::string& message);

// The system's text for a code: at most 255 characters, cut at the first NUL,
// without leading or trailing blanks.
std::string ApiErrorText(int code);

}  // namespace rivo::serial
