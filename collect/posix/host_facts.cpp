// The collector's host facts on POSIX systems.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "collect/host_facts.h"

namespace rivo::collect {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0 && name[0] != 0) return name;
  return "localhost";
}

// The XDG data folder, as desktop programs keep their data.
std::string DefaultStorePath() {
  const std::string xdg = EnvironmentValue("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg + "/rivo/records.db";
  const std::string home = EnvironmentValue("HOME");
  return (home.empty() ? std::string(".") : home + "/.local/share") + "/rivo/records.db";
}

std::tm UtcCalendar(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  return utc;
}

int64_t ProcessId() { return getpid(); }

bool ProcessAlive(int64_t pid) {
  // Signal 0 only asks whether the process exists; EPERM: it does, under another user.
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace rivo::collect
