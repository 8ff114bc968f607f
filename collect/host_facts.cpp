#include "collect/host_facts.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rivo::collect {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

std::string HostName() {
#ifdef _WIN32
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (GetComputerNameA(name, &size)) return name;
  return Env("COMPUTERNAME");
#else
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) == 0 && name[0] != 0) return name;
  return "localhost";
#endif
}

std::string DefaultStorePath() {
#ifdef _WIN32
  const std::string base = Env("LOCALAPPDATA");
  return (base.empty() ? std::string(".") : base) + "\\rivo\\records.db";
#else
  const std::string xdg = Env("XDG_DATA_HOME");
  if (!xdg.empty()) return xdg + "/rivo/records.db";
  const std::string home = Env("HOME");
  return (home.empty() ? std::string(".") : home + "/.local/share") + "/rivo/records.db";
#endif
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace rivo::collect
