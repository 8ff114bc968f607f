#include "control/host/environment.h"

#include <cstdlib>

namespace rivo::host {

// _putenv_s changes both the C run-time's copy, which getenv reads, and the process's.
void SetVariable(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }
void UnsetVariable(const std::string& name) { _putenv_s(name.c_str(), ""); }

}  // namespace rivo::host
