// The card image file on Windows.
#include "sim/reader/image_file.h"

#include <windows.h>

#include <cstdlib>

namespace rivo::vcard {
namespace {

// Turns the thread's last Win32 error into one line: the system text with trailing CR, LF and
// spaces trimmed, or "error N" when FormatMessageA finds no text. It must run before any other
// call that could reset the last error.
std::string Failure(const std::string& what) {
  const DWORD code = GetLastError();
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  return what + ": " + (n ? std::string(text, n) : "error " + std::to_string(code));
}

}  // namespace

// Reads the whole file into text. A missing file or folder is kMissing and leaves error untouched;
// a non-disk handle is kNotAFile; going over max_bytes is kTooLarge; any other failure is kFailed
// with a message.
FileRead ReadImageFile(const std::string& path, size_t max_bytes, std::string& text, std::string& error) {
  // Shared for reading and for writing and deleting: another process may replace
  // the card while we read it, and then we read the old one or the new one whole.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The code is taken at once, because Failure below would call GetLastError again after more
    // work.
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileRead::kMissing;
    error = Failure("cannot open " + path);
    return FileRead::kFailed;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return FileRead::kNotAFile;
  }
  // text is cleared only after the open succeeds, so on kMissing it keeps what it held; on
  // kTooLarge or kFailed it holds a partial read.
  text.clear();
  char buf[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buf, sizeof buf, &n, nullptr)) {
      error = Failure("cannot read " + path);
      CloseHandle(file);
      return FileRead::kFailed;
    }
    if (n == 0) break;
    text.append(buf, n);
    // The limit is checked after each chunk, so a file of exactly max_bytes passes, and text may
    // overshoot by up to one 4096-byte chunk before kTooLarge.
    if (text.size() > max_bytes) {
      CloseHandle(file);
      return FileRead::kTooLarge;
    }
  }
  CloseHandle(file);
  return FileRead::kOk;
}

// Writes to a sibling temporary file, flushes it, then renames it over path. The result is an
// empty string on success, otherwise a one-line reason, and the temporary is deleted on each
// failure after it was created.
std::string ReplaceImageFile(const std::string& path, const std::string& text) {
  // The pid suffix keeps two processes from writing the same temporary, e.g. card.json.new.1234.
  const std::string temp = path + ".new." + std::to_string(GetCurrentProcessId());
  HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure("cannot create " + temp);
  DWORD n = 0;
  // A short write counts as failure just as a false WriteFile does, and the flush comes before the
  // rename so the bytes reach the disk before the name points at them.
  const bool written = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size() &&
                       FlushFileBuffers(file);
  // The message is formed before CloseHandle, while the last error is still the one from the write
  // or flush.
  const std::string write_error = written ? "" : Failure("cannot write " + temp);
  CloseHandle(file);
  if (!written) {
    DeleteFileA(temp.c_str());
    return write_error;
  }
  // MOVEFILE_WRITE_THROUGH: returns once the rename is on the disk.
  if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::string error = Failure("cannot replace " + path);
    DeleteFileA(temp.c_str());
    return error;
  }
  return "";
}

// A file or folder that is already gone counts as success, so removing twice is not an error.
std::string RemoveImageFile(const std::string& path) {
  if (!DeleteFileA(path.c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return Failure("cannot remove " + path);
  }
  return "";
}

// Takes the first non-empty of LOCALAPPDATA and USERPROFILE; a variable set but empty is skipped
// like an unset one, and "." is the last fallback.
std::string UserDataFolder() {
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) return local;
  if (const char* profile = std::getenv("USERPROFILE"); profile && *profile) return profile;
  return ".";
}

}  // namespace rivo::vcard
