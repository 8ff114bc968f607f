#include <unistd.h>

#include <cstdlib>

#include "tests/support/environment.h"

namespace rivo::testkit {

void SetEnv(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }
void UnsetEnv(const std::string& name) { unsetenv(name.c_str()); }
int ProcessId() { return static_cast<int>(getpid()); }
const char* SystemLibraryName() { return "libm.so.6"; }

}  // namespace rivo::testkit
