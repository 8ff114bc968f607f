// The collector's host facts on Windows.
#include <io.h>
#include <process.h>
#include <windows.h>

#include "collect/host_facts.h"

namespace rivo::collect {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

std::string HostName() {
  // The buffer holds MAX_COMPUTERNAME_LENGTH characters plus the terminator; when the call fails,
  // the environment's COMPUTERNAME is used instead.
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (GetComputerNameA(name, &size)) return name;
  return EnvironmentValue("COMPUTERNAME");
}

// The user's local application data folder.
std::string DefaultStorePath() {
  const std::string base = EnvironmentValue("LOCALAPPDATA");
  // Without LOCALAPPDATA the store falls back to ".\rivo\records.db" under the current directory.
  return (base.empty() ? std::string(".") : base) + "\\rivo\\records.db";
}

std::tm UtcCalendar(std::time_t when) {
  std::tm utc{};
  gmtime_s(&utc, &when);
  return utc;
}

int64_t ProcessId() { return _getpid(); }

bool ProcessAlive(int64_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // Denied: it exists, under another user.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A zero-timeout wait gives WAIT_TIMEOUT only while the process runs; one that has exited but
  // still opens reads as not alive.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace rivo::collect
