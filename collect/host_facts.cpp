/*
 * Holds the host facts that are the same on every system: looking up environment variables, the
 * current UTC time as text, and seconds since the epoch.
 */
#include "collect/host_facts.h"

#include <chrono>
#include <cstdlib>

namespace rivo::collect {

std::string EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one give the same result.
  return v ? v : "";
}

std::string UtcNow() {
  const std::tm utc = UtcCalendar(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace rivo::collect
