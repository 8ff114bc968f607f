// Who is logged in, and how fast one may try. A session is a random token in an
// HttpOnly, SameSite=Strict cookie, known only to this process (a restart logs
// everyone out); it ends after kSessionIdle without a request. Failed logins slow
// the next ones down, per client address and per user name alike, so neither one
// address trying many names nor many addresses trying one name go fast.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace rivo::serve {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::hours kSessionIdle{8};
inline constexpr std::size_t kMaxSessions = 1000;  // the oldest goes when a new one would pass this

class Sessions {
 public:
  explicit Sessions(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // A new session's token: 32 random bytes as hexadecimal text.
  std::string Open(const std::string& user);
  // The user of a live session (and the session lives on), or nothing.
  std::optional<std::string> UserOf(const std::string& token);
  void Close(const std::string& token);

 private:
  struct Session {
    std::string user;
    std::chrono::steady_clock::time_point last_seen;
  };
  Clock now_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;
};

// After kFreeFailures failed tries, each further one must wait twice as long as the
// one before it, from one second up to kLongestWait after the last failure.
inline constexpr int kFreeFailures = 3;
inline constexpr std::chrono::seconds kLongestWait{300};

class LoginThrottle {
 public:
  explicit LoginThrottle(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // How long before a try for this user from this address is heard; zero: now.
  std::chrono::seconds WaitFor(const std::string& address, const std::string& user);
  void Failed(const std::string& address, const std::string& user);
  void Succeeded(const std::string& address, const std::string& user);

 private:
  struct Failures {
    int count = 0;
    std::chrono::steady_clock::time_point last;
  };
  std::chrono::seconds Wait(const std::string& key);
  Clock now_;
  std::mutex mutex_;
  std::map<std::string, Failures> failures_;
};

}  // namespace rivo::serve
