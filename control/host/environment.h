// The process's environment variables, which the control reads (RIVO_COM<n>,
// RIVO_COM<n>_FAST, RIVO_READER_LIB, ...): set by a host for every control of the
// process. setenv on POSIX systems, _putenv_s on Windows (host/posix/, host/windows/).
#pragma once

#include <string>

namespace rivo::host {

// An empty value counts as unset everywhere the control reads a variable (Windows
// removes a variable set to "").
void SetVariable(const std::string& name, const std::string& value);
void UnsetVariable(const std::string& name);

}  // namespace rivo::host
