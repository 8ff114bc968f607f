#include <windows.h>

#include <cstdlib>

#include "tests/support/environment.h"

namespace rivo::testkit {

// _putenv_s changes the C run-time's copy, which getenv reads, and the process's.
// An empty value removes the variable there, which the control treats alike.
void SetEnv(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }
void UnsetEnv(const std::string& name) { _putenv_s(name.c_str(), ""); }
int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }
const char* SystemLibraryName() { return "kernel32.dll"; }

}  // namespace rivo::testkit
