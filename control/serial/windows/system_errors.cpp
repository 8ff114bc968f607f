#include "control/serial/system_errors.h"

#include <windows.h>

#include "control/serial/comm.h"

namespace rivo::serial {

const int kErrorInvalidArgument = ERROR_INVALID_PARAMETER;  // 87, what BuildCommDCB reports
const int kErrorOutOfMemory = ERROR_NOT_ENOUGH_MEMORY;
const int kErrorInternal = ERROR_GEN_FAILURE;
// "A serial I/O operation completed because the timeout period expired."
const int kErrorTimedOut = ERROR_COUNTER_TIMEOUT;
const int kErrorInvalidHandle = ERROR_INVALID_HANDLE;
// "Invalid index.": distinct from the code of a rejected settings text.
const int32_t kPortOutOfRange = ERROR_INVALID_INDEX;

}  // namespace rivo::serial
