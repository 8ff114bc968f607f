// The card image file on POSIX systems.
#include "sim/reader/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rivo::vcard {
namespace {

// Must run straight after the failing call, before a close or unlink can overwrite errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Loops over partial writes and retries on EINTR; a write that returns 0 counts as a failure, so
// the loop cannot spin.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileRead ReadImageFile(const std::string& path, size_t max_bytes, std::string& text, std::string& error) {
  // O_NONBLOCK: opening a named pipe would otherwise wait for a writer forever.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return FileRead::kMissing;
    error = Errno("cannot open " + path);
    return FileRead::kFailed;
  }
  struct stat info {};
  // A failed fstat is also reported as kNotAFile, and it leaves the error text untouched.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return FileRead::kNotAFile;
  }
  // One byte more than the bound tells a file that is too large, even one that grows.
  text.assign(max_bytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Errno("cannot read " + path);
      close(fd);
      return FileRead::kFailed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  // With max_bytes 65536, a file of 65537 bytes fills the whole buffer and is refused; a file of
  // exactly 65536 stops at end of file and is accepted.
  if (got > max_bytes) return FileRead::kTooLarge;
  text.resize(got);
  return FileRead::kOk;
}

std::string ReplaceImageFile(const std::string& path, const std::string& text) {
  // The process id keeps two processes saving the same image from sharing one temporary file, e.g.
  // vcard.json.new.4211.
  const std::string temp = path + ".new." + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Errno("cannot create " + temp);
  // The fsync comes before the rename, so the path never names content that has not yet reached
  // the disk.
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  const std::string write_error = written ? "" : Errno("cannot write " + temp);
  close(fd);
  // The temporary file is removed on every failure, so a failed save leaves only the old image
  // behind.
  if (!written) {
    unlink(temp.c_str());
    return write_error;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const std::string error = Errno("cannot replace " + path);
    unlink(temp.c_str());
    return error;
  }
  // The rename itself reaches the disk only with its folder.
  const std::filesystem::path target(path);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  // This step is best effort: if the folder cannot be opened or synced, the save still succeeds.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return "";
}

std::string RemoveImageFile(const std::string& path) {
  // A missing file counts as success, so removing twice does no harm.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return Errno("cannot remove " + path);
  return "";
}

std::string UserDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return data;
  const char* home = std::getenv("HOME");
  // With HOME unset or empty the result is ./.local/share, relative to the current folder.
  return std::string(home && *home ? home : ".") + "/.local/share";
}

}  // namespace rivo::vcard
