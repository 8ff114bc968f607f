#include "collect/host_facts.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return getpid();
#endif
}

bool ProcessAlive(int64_t pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
#else
  // Signal 0 only asks whether the process exists; EPERM: it does, under another user.
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#endif
}

}  // namespace rivo::collect
