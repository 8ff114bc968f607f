/*
 * Windows answers for the test environment: the current process id and the system library name.
 */
#include <windows.h>

#include "tests/support/environment.h"

namespace rivo::testkit {

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }
const char* SystemLibraryName() { return "kernel32.dll"; }

}  // namespace rivo::testkit
