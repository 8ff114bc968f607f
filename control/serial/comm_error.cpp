#include "control/serial/comm_error.h"

#include <cstdio>

#include "control/serial/comm.h"

namespace rivo::serial {
namespace {

struct CommErrorRecord {
  int32_t code = 0;
  std::string function;
  std::string message;
};

// One record per thread: a failure on one thread (a collector line) never becomes
// another thread's reason. A host that calls from one thread sees the one record.
thread_local CommErrorRecord g_error;

int32_t Record(int32_t code, std::string function, std::string message) {
  g_error.code = code;
  g_error.function = std::move(function);
  g_error.message = std::move(message);
  return code;
}

}  // namespace

std::string ApiErrorText(int code) {
  std::string text = CurrentPlatform().ErrorText(code);
  if (text.size() > 255) text.resize(255);
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  // Blanks go; line ends stay, as the system wrote them.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

int32_t CommSetErr(const CommLock&, int code, const char* function) {
  return Record(code, function, ApiErrorText(code));
}

int32_t CommSetErrComm(const CommLock&, int code, const char* function, Handle handle) {
  uint32_t flags = 0;
  int32_t waiting = 0;
  // A device that cannot even report its flags shows 0: the failure being recorded
  // is the one that matters.
  if (CurrentPlatform().QueryStatus(handle, flags, waiting) != 0) flags = 0;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", flags);
  return Record(code, function, ApiErrorText(code) + "  COMM Error Flags = " + hex);
}

int32_t CommSetPortInUse(const CommLock&) { return Record(-1, "CommOpen", "Port in use."); }

int32_t CommSetBadPort(const CommLock&, const char* routine, int port) {
  return Record(kPortOutOfRange, routine, "port number " + std::to_string(port) + " is outside 1..255");
}

int32_t CommSetFault(const CommLock&, const char* routine, int32_t code, const std::string& message) {
  return Record(code, routine, message);
}

int32_t CommGetError(std::string& text) {
  CommLock lock(CommMutex());
  text = "Error (" + std::to_string(g_error.code) + "): " + g_error.function + " - " + g_error.message;
  return g_error.code;
}

}  // namespace rivo::serial
