// The run-time loader on Windows: LoadLibraryA and GetProcAddress.
#include "control/cards/dynamic_library.h"

#include <windows.h>

#include <bit>

#include "control/host/windows/system_error_text.h"

namespace rivo::cards {
namespace {

// The system's text without the line end FormatMessage puts after it.
std::string LoaderText(DWORD code) {
  std::string text = host::SystemErrorText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

const char* DefaultReaderLibrary() { return "UsbMf010.dll"; }

void* LoadDynamicLibrary(const std::string& name, std::string& error) {
  // No error box for a missing library or a missing dependency of it: the caller
  // reports the failure itself.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(name.c_str());
  const DWORD code = module ? 0 : GetLastError();
  SetErrorMode(previous);
  if (!module) error = LoaderText(code);
  return module;
}

void* FindFunction(void* library, const char* name, std::string& error) {
  FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
  if (!function) {
    error = LoaderText(GetLastError());
    return nullptr;
  }
  return std::bit_cast<void*>(function);
}

}  // namespace rivo::cards
