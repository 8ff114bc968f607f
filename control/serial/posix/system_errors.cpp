#include "control/serial/system_errors.h"

#include <cerrno>

#include "control/serial/comm.h"

namespace rivo::serial {

const int kErrorInvalidArgument = EINVAL;
const int kErrorOutOfMemory = ENOMEM;
const int kErrorInternal = EIO;
const int kErrorTimedOut = ETIMEDOUT;
const int kErrorInvalidHandle = EBADF;
// "Numerical result out of range": distinct from the EINVAL of a rejected settings text.
const int32_t kPortOutOfRange = ERANGE;

}  // namespace rivo::serial
