#include <dlfcn.h>

#include "control/cards/reader_api.h"
#include "control/cards/reader_binding.h"
#include "demo/core/card_reader.h"

namespace tapbench {

ReaderLibrary::~ReaderLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::string ReaderLibrary::LibraryName() const {
  // The same library the control's card methods bind.
  return library_.empty() ? rivo::cards::ReaderLibraryName() : library_;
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
