/*
 * Keeps sessions and failed-login counts in maps, each guarded by its class's mutex and timed by
 * an injectable clock. A login handler asks WaitFor before a try, reports Failed or Succeeded
 * after it, and calls Open on success; each later request checks its token with UserOf. Stale
 * entries are removed lazily, only when Open, UserOf or Failed runs.
 */
#include "serve/sessions.h"

#include <sodium.h>

#include <algorithm>

namespace rivo::serve {

std::string Sessions::Open(const std::string& user) {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  const std::lock_guard lock(mutex_);
  const auto now = now_();
  // Idle sessions are purged first, so the cap below evicts only the least recently seen live
  // session.
  std::erase_if(sessions_, [&](const auto& s) { return now - s.second.last_seen > kSessionIdle; });
  if (sessions_.size() >= kMaxSessions) {
    sessions_.erase(std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.last_seen < b.second.last_seen;
    }));
  }
  sessions_[hex] = {user, now};
  return hex;
}

std::optional<std::string> Sessions::UserOf(const std::string& token) {
  const std::lock_guard lock(mutex_);
  const auto it = sessions_.find(token);
  if (it == sessions_.end()) return std::nullopt;
  const auto now = now_();
  if (now - it->second.last_seen > kSessionIdle) {
    sessions_.erase(it);
    return std::nullopt;
  }
  // Each lookup refreshes last_seen, so the idle limit counts from the latest request, not from
  // login.
  it->second.last_seen = now;
  return it->second.user;
}

void Sessions::Close(const std::string& token) {
  const std::lock_guard lock(mutex_);
  sessions_.erase(token);
}

// The caller holds mutex_. A count of 3 waits 1 s and 4 waits 2 s; 12 would wait 512 s and is
// capped at 300.
std::chrono::seconds LoginThrottle::Wait(const std::string& key) {
  const auto it = failures_.find(key);
  if (it == failures_.end() || it->second.count < kFreeFailures) return std::chrono::seconds{0};
  const int doublings = std::min(it->second.count - kFreeFailures, 20);
  const std::chrono::seconds wait = std::min(std::chrono::seconds{int64_t{1} << doublings}, kLongestWait);
  const auto passed = std::chrono::duration_cast<std::chrono::seconds>(now_() - it->second.last);
  return passed >= wait ? std::chrono::seconds{0} : wait - passed;
}

std::chrono::seconds LoginThrottle::WaitFor(const std::string& address, const std::string& user) {
  const std::lock_guard lock(mutex_);
  // The prefixes keep an address and a user name with the same text apart, and the longer of the
  // two waits wins.
  return std::max(Wait("address " + address), Wait("user " + user));
}

void LoginThrottle::Failed(const std::string& address, const std::string& user) {
  const std::lock_guard lock(mutex_);
  const auto now = now_();
  // Forget what is long past, so the table stays small.
  std::erase_if(failures_, [&](const auto& f) { return now - f.second.last > 2 * kLongestWait; });
  for (const std::string& key : {"address " + address, "user " + user}) {
    Failures& f = failures_[key];
    ++f.count;
    f.last = now;
  }
}

void LoginThrottle::Succeeded(const std::string& address, const std::string& user) {
  const std::lock_guard lock(mutex_);
  failures_.erase("address " + address);
  failures_.erase("user " + user);
}

}  // namespace rivo::serve
