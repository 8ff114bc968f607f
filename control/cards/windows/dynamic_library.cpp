// The run-time loader on Windows: LoadLibraryA and GetProcAddress.
#include "control/cards/dynamic_library.h"

#include <windows.h>

#include <bit>

#include "control/host/windows/system_error_text.h"

namespace rivo::cards {

const char* DefaultReaderLibrary() { return "UsbMf010.dll"; }

void* LoadDynamicLibrary(const std::string& name, std::string& error) {
  // No error box for a missing library or a missing dependency of it: the caller
  // reports the failure itself.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(name.c_str());
  const DWORD code = module ? 0 : GetLastError();
  SetErrorMode(previous);
  if (!module) error = host::SystemErrorText(code);
  return module;
}

void* FindFunction(void* library, const char* name, std::string& error) {
  FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
  if (!function) {
    error = host::SystemErrorText(GetLastError());
    return nullptr;
  }
  return std::bit_cast<void*>(function);
}

}  // namespace rivo::cards
