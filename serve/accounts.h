// The console's accounts: a password file of lines "NAME:HASH", HASH being
// libsodium's crypto_pwhash string (Argon2id, its interactive limits: about a tenth
// of a second and 64 MiB a check), so a stolen file gives passwords up only slowly.
// The file is written by `rivo serve --add-user NAME`, readable by its owner only.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace rivo::serve {

// 1 to 64 of A-Z a-z 0-9 . _ -
bool ValidUserName(const std::string& name);

inline constexpr std::size_t kMinPasswordBytes = 8;
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// Adds the user or gives an existing one a new password; makes the file (mode 0600)
// when missing and replaces it whole, so a failure leaves the old one. Returns "" or
// what went wrong.
std::string AddUser(const std::string& path, const std::string& name, const std::string& password);

class Accounts {
 public:
  // Nothing, with `error` set, when the file cannot be read or a line is not "NAME:HASH".
  static std::optional<Accounts> Load(const std::string& path, std::string& error);

  bool Empty() const { return hashes_.empty(); }

  // Whether the password is the user's. An unknown name costs a check as well, so the
  // time taken does not tell which names exist.
  bool Verify(const std::string& name, const std::string& password) const;

 private:
  std::map<std::string, std::string> hashes_;
};

}  // namespace rivo::serve
