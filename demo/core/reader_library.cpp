#include <dlfcn.h>

#include <cstdlib>

#include "control/cards/reader_api.h"
#include "demo/core/card_reader.h"

namespace tapbench {

ReaderLibrary::~ReaderLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string ReaderLibrary::LibraryName() const {
  if (!library_.empty()) return library_;
  const char* env = std::getenv("RIVO_READER_LIB");
  if (env != nullptr && *env != '\0') return env;
  return "libUsbMf010.so";
}

int32_t ReaderLibrary::GetGuid(uint32_t& serial) {
  if (get_guid_ == nullptr) {
    if (handle_ == nullptr) handle_ = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = dlerror();
      problem_ = "cannot load the card reader library " + LibraryName() + (why ? std::string(": ") + why : "");
      return kReaderUnavailable;
    }
    get_guid_ = dlsym(handle_, "RFGetGuid");
    if (get_guid_ == nullptr) {
      problem_ = "the card reader library " + LibraryName() + " has no RFGetGuid";
      return kReaderUnavailable;
    }
  }
  problem_.clear();
  auto fn = reinterpret_cast<rivo::cards::RFGetGuidFn>(get_guid_);
  return fn(0, &serial);
}

}  // namespace tapbench
