// The trace file on POSIX systems.
#include "control/serial/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rivo::serial {

std::FILE* OpenTraceFile(const char* path, std::string& why) {
  struct stat info {};
  const auto kind_ok = [&] { return S_ISREG(info.st_mode) || S_ISCHR(info.st_mode); };
  if (::stat(path, &info) == 0 && !kind_ok()) {
    why = "not a regular file";
    return nullptr;
  }
  // O_NONBLOCK for the open alone, in case a pipe took the file's place meanwhile.
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    why = errno == ENXIO ? "not a regular file" : std::strerror(errno);
    return nullptr;
  }
  if (::fstat(fd, &info) != 0 || !kind_ok()) {
    ::close(fd);
    why = "not a regular file";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) {
    why = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

}  // namespace rivo::serial
