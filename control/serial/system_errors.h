// Error numbers for failures the serial link finds itself, in the numbering of the
// system backend, so that its ErrorText() tells them as the system would: errno
// values on POSIX systems, Win32 error codes on Windows. Each backend folder
// (posix/, windows/) defines them.
#pragma once

#include <cstdint>

namespace rivo::serial {

extern const int kErrorInvalidArgument;  // a settings text or line selector the link refuses
extern const int kErrorOutOfMemory;      // memory ran out inside a routine
extern const int kErrorInternal;         // any other unexpected fault inside a routine
extern const int kErrorTimedOut;         // a write the device did not take within its time-out
extern const int kErrorInvalidHandle;    // a handle no backend opened

}  // namespace rivo::serial
