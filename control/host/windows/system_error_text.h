// The system's text for a Win32 error code, as FormatMessageA gives it: the system's
// message table, default language, at most 255 characters. Windows only.
#pragma once

#include <string>

namespace rivo::host {

std::string SystemErrorText(unsigned long code);

}  // namespace rivo::host
