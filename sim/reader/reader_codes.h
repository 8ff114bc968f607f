// The virtual reader's result codes (0 is success; callers only tell 0 from the rest).
#pragma once

#include <cstdint>

namespace rivo::vcard {

enum ReaderCode : int32_t {
  kReaderOk = 0,
  kReaderNoCard = 1,              // no image: nothing on the reader
  kReaderAuthenticationFailed = 2,
  kReaderNotAuthenticated = 3,
  kReaderWrongSerial = 4,         // the serial number is not that of the card on the reader
  kReaderBadAddress = 5,
  kReaderReadOnly = 6,
  kReaderImageError = 7,          // the image cannot be read or replaced
  kReaderBadArgument = 8,         // a null buffer, an unknown reader or key mode
};

}  // namespace rivo::vcard
