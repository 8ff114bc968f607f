// The system's text for a Win32 error code, as FormatMessageA gives it (the system's
// message table, default language, at most 255 characters) without the line end
// that the system puts after each message: the same text as a POSIX system's
// strerror, ready to stand inside a sentence. Windows only.
#pragma once

#include <string>

namespace rivo::host {

std::string SystemErrorText(unsigned long code);

}  // namespace rivo::host
