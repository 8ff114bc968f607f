// The trace file on Windows.
#include "control/serial/trace_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace rivo::serial {

std::FILE* OpenTraceFile(const char* path, std::string& why) {
  // A pipe (\\.\pipe\...) or other device would hold up or break the link: files only.
  HANDLE probe = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    why = "cannot be opened (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
  CloseHandle(probe);
  if (!disk) {
    why = "not a regular file";
    return nullptr;
  }
  std::FILE* file = std::fopen(path, "a");
  if (!file) why = std::strerror(errno);
  return file;
}

}  // namespace rivo::serial
