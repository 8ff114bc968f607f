// The run-time loader on POSIX systems: dlopen and dlsym.
#include "control/cards/dynamic_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace rivo::cards {
namespace {

std::string LoaderText() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

}  // namespace

const char* DefaultReaderLibrary() { return "libUsbMf010.so"; }

void* LoadDynamicLibrary(const std::string& name, std::string& error) {
  // A path (a name with a '/') must be a regular file: the loader opens what it is
  // given and reads it, which on a named pipe waits for a writer forever. A bare
  // name is searched for in the loader's folders.
  struct stat info {};
  if (name.find('/') != std::string::npos && ::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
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
