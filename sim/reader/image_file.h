// The card image file as the system stores it (posix/, windows/): read whole,
// replaced atomically, removed; and the user's data folder it lives in by default.
#pragma once

#include <cstddef>
#include <string>

namespace rivo::vcard {

enum class FileRead { kOk, kMissing, kFailed, kNotAFile, kTooLarge };

// Reads the whole file into `text`. kMissing when there is no such file; kNotAFile
// for anything but a regular file (a named pipe is never waited on); kTooLarge for a
// file of more than `max_bytes`; kFailed with the reason in `error` when it cannot
// be read.
FileRead ReadImageFile(const std::string& path, size_t max_bytes, std::string& text, std::string& error);

// Puts `text` in place of the file at `path` (its folder exists): a new file beside
// it, flushed to disk, then renamed over the old one, so a crash leaves either the
// old content or the new. "" on success, else the reason.
std::string ReplaceImageFile(const std::string& path, const std::string& text);

// Deletes the file. "" on success or when there was none, else the reason.
std::string RemoveImageFile(const std::string& path);

// $XDG_DATA_HOME, else $HOME/.local/share on POSIX systems; %LOCALAPPDATA% on Windows.
std::string UserDataFolder();

}  // namespace rivo::vcard
