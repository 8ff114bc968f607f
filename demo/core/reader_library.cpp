/*
 * Binds RFGetGuid from the card reader library on first use and keeps the handle and the function
 * for later calls. Each failure leaves a readable reason in problem_, and that text can come from
 * the library's RFErrorText.
 */
#include <bit>

#include "control/cards/dynamic_library.h"
#include "control/cards/reader_api.h"
#include "control/cards/reader_binding.h"
#include "demo/core/card_reader.h"

namespace tapbench {

std::string ReaderLibrary::LibraryName() const {
  // The same library the control's card methods bind.
  return library_.empty() ? rivo::cards::ReaderLibraryName() : library_;
}

int32_t ReaderLibrary::GetGuid(uint32_t& serial) {
  if (get_guid_ == nullptr) {
    std::string why;
    // A handle kept from an earlier call is reused, so only the function lookup runs again.
    if (handle_ == nullptr) handle_ = rivo::cards::LoadDynamicLibrary(LibraryName(), why);
    if (handle_ == nullptr) {
      problem_ = "cannot load the card reader library " + LibraryName() + (why.empty() ? "" : ": " + why);
      // Nothing is cached on this path, so the next call tries to load the library again.
      return kReaderUnavailable;
    }
    get_guid_ = rivo::cards::FindFunction(handle_, "RFGetGuid", why);
    if (get_guid_ == nullptr) {
      problem_ = "the card reader library " + LibraryName() + " has no RFGetGuid";
      return kReaderUnavailable;
    }
  }
  // It is cleared before the call so an old reason never outlives a success; a failing call may
  // set it again below.
  problem_.clear();
  const int32_t result = std::bit_cast<rivo::cards::RFGetGuidFn>(get_guid_)(0, &serial);
  if (result != 0) {
    // The library's own text for its code, when it has RFErrorText and knows the code.
    std::string why;
    if (void* text_of = rivo::cards::FindFunction(handle_, "RFErrorText", why)) {
      if (const char* text = std::bit_cast<rivo::cards::RFErrorTextFn>(text_of)(result)) problem_ = text;
    }
  }
  return result;
}

}  // namespace tapbench
