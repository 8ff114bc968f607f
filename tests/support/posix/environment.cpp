/*
 * POSIX answers: the process id from getpid, and libm as the library that is no reader.
 */
#include <unistd.h>

#include "tests/support/environment.h"

namespace rivo::testkit {

int ProcessId() { return static_cast<int>(getpid()); }
const char* SystemLibraryName() { return "libm.so.6"; }

}  // namespace rivo::testkit
