// The run-time loader on POSIX systems: dlopen and dlsym.
#include "control/cards/dynamic_library.h"

#include <dlfcn.h>

namespace rivo::cards {
namespace {

std::string LoaderText() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

}  // namespace

const char* DefaultReaderLibrary() { return "libUsbMf010.so"; }

void* LoadDynamicLibrary(const std::string& name, std::string& error) {
  dlerror();
  // RTLD_LOCAL: the reader's symbols stay its own and never satisfy anyone else's.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) error = LoaderText();
  return handle;
}

void* FindFunction(void* library, const char* name, std::string& error) {
  dlerror();
  void* function = dlsym(library, name);
  if (!function) error = LoaderText();
  return function;
}

}  // namespace rivo::cards
