// The system's run-time loader, as the reader binding uses it: load a library by a
// path or a name the loader searches, and find a function in it by name. dlopen and
// dlsym on POSIX systems (cards/posix/), LoadLibrary and GetProcAddress on Windows
// (cards/windows/).
#pragma once

#include <string>

namespace rivo::cards {

// The reader library's name when RIVO_READER_LIB does not name another:
// "libUsbMf010.so" on POSIX systems, "UsbMf010.dll" on Windows.
const char* DefaultReaderLibrary();

// A loaded library, or nullptr with the loader's text in `error`. Libraries are never
// unloaded: a function taken from one may still be running on another thread.
void* LoadDynamicLibrary(const std::string& name, std::string& error);

// The address of the function `name` in `library`, or nullptr with the loader's
// text in `error`.
void* FindFunction(void* library, const char* name, std::string& error);

}  // namespace rivo::cards
