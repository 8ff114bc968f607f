/*
 * Keeps the console's password file and checks logins against it. AddUser checks the name and
 * password, reads any existing file, hashes the password with libsodium's crypto_pwhash string API
 * and rewrites the whole file through a temporary one. Accounts::Load parses the same "NAME:HASH"
 * lines into a map, and Verify checks one password at a time against that map. Hashing and
 * verifying both need libsodium started, which SodiumReady does once for the process.
 */
#include "serve/accounts.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace rivo::serve {
namespace {

bool SodiumReady() {
  // sodium_init runs on the first call only; a function-local static is initialised once even when
  // threads race to it.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string Hash(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (!SodiumReady() || crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    // An empty result means the hash failed; AddUser tests for it.
    return "";
  }
  return hash;
}

// The hash an unknown name is checked against.
const std::string& StandInHash() {
  // Made on first use, so the first login with an unknown name pays for one extra hash.
  static const std::string hash = Hash("not a password of anyone");
  return hash;
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path);
  if (!in) return false;
  // Appends to `lines`. Returns false when the file cannot be opened, or when a read error (not
  // the end of the file) stops the reading.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return !in.bad();
}

}  // namespace

bool ValidUserName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::string AddUser(const std::string& path, const std::string& name, const std::string& password) {
  if (!ValidUserName(name)) return "a user name is 1 to 64 of A-Z a-z 0-9 . _ -";
  if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes) {
    return "a password is " + std::to_string(kMinPasswordBytes) + " to " + std::to_string(kMaxPasswordBytes) + " bytes";
  }
  std::vector<std::string> lines;
  std::error_code ec;
  // A missing file starts an empty list. A file that exists but cannot be read stops here, so its
  // users are not lost.
  if (std::filesystem::exists(path, ec) && !ReadLines(path, lines)) return "cannot read " + path;
  const std::string hash = Hash(password);
  if (hash.empty()) return "the password could not be hashed (out of memory?)";
  bool replaced = false;
  for (std::string& line : lines) {
    // Matches "name:" only at the start of a line, so "ann" does not replace "anne:..."; every
    // line of that name is rewritten.
    if (line.rfind(name + ":", 0) == 0) {
      line = name + ":" + hash;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(name + ":" + hash);
  const std::filesystem::path target(path);
  if (!target.parent_path().empty()) std::filesystem::create_directories(target.parent_path(), ec);
  const std::string temporary = path + ".new";
  // A mask of 077 makes fopen create the file with mode 0600, owner only; the old mask is restored
  // at once.
  const mode_t old_mask = umask(077);
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  umask(old_mask);
  if (out == nullptr) return "cannot write " + temporary;
  bool ok = true;
  for (const std::string& line : lines) ok = ok && std::fprintf(out, "%s\n", line.c_str()) > 0;
  ok = std::fflush(out) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  // rename swaps the new file in whole, so a failed write leaves the previous file as it was, and
  // the temporary file is removed.
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return "cannot write " + path;
  }
  return "";
}

std::optional<Accounts> Accounts::Load(const std::string& path, std::string& error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) {
    error = "cannot read the password file " + path;
    return std::nullopt;
  }
  Accounts accounts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    const std::string name = line.substr(0, colon);
    // With no colon, colon is npos and fails first. A hash of crypto_pwhash_STRBYTES bytes or more
    // cannot be a libsodium string, which fits in STRBYTES with its terminating zero.
    if (colon == std::string::npos || !ValidUserName(name) || line.size() - colon - 1 >= crypto_pwhash_STRBYTES) {
      error = path + ":" + std::to_string(i + 1) + ": not NAME:HASH (make the file with rivo serve --add-user)";
      return std::nullopt;
    }
    // A name given twice keeps the hash of its last line.
    accounts.hashes_[name] = line.substr(colon + 1);
  }
  if (!SodiumReady()) {
    error = "libsodium could not start";
    return std::nullopt;
  }
  return accounts;
}

bool Accounts::Verify(const std::string& name, const std::string& password) const {
  if (password.size() > kMaxPasswordBytes) return false;
  // One check at a time: each takes 64 MiB, and a flood of logins must not take them all at once.
  static std::mutex one_at_a_time;
  const std::lock_guard lock(one_at_a_time);
  const auto it = hashes_.find(name);
  const std::string& hash = it == hashes_.end() ? StandInHash() : it->second;
  const bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  // The fixed text could verify against its own hash, so a match counts only when the name was
  // found.
  return match && it != hashes_.end();
}

}  // namespace rivo::serve
