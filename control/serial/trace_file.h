// Opening the file RIVO_TRACE names (posix/, windows/).
#pragma once

#include <cstdio>
#include <string>

namespace rivo::serial {

// Opens the trace for appending: a regular file, or a device such as a terminal.
// A named pipe (or socket) is refused: with nobody reading it the open would wait
// forever, and a reader that goes away would end the process with SIGPIPE at the
// next line. nullptr and the reason otherwise.
std::FILE* OpenTraceFile(const char* path, std::string& why);

}  // namespace rivo::serial
