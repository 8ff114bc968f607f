// libUsbMf010.so (UsbMf010.dll): the reader library's five functions over the card image.
//
// Each call loads the card from its image (RIVO_VCARD), applies the card's own
// rules, and writes the image back when anything changed, authentication state
// included, so that a key load in one call opens the sector for the next.
#include <algorithm>
#include <mutex>

#include "control/cards/reader_api.h"
#include "sim/reader/card_image.h"
#include "sim/reader/mifare_card.h"
#include "control/cards/reader_codes.h"

namespace rivo::vcard {
namespace {

std::mutex& ReaderMutex() {
  static std::mutex mutex;
  return mutex;
}

int32_t CodeOf(CardStatus status) {
  switch (status) {
    case CardStatus::kOk: return kReaderOk;
    case CardStatus::kAuthenticationFailed: return kReaderAuthenticationFailed;
    case CardStatus::kNotAuthenticated: return kReaderNotAuthenticated;
    case CardStatus::kBadAddress: return kReaderBadAddress;
    case CardStatus::kReadOnly: return kReaderReadOnly;
    case CardStatus::kAccessDenied: return kReaderRefused;
    case CardStatus::kBadAccessBits: return kReaderBadArgument;
  }
  return kReaderBadArgument;
}

int32_t CodeOf(ImageStatus status) {
  switch (status) {
    case ImageStatus::kOk: return kReaderOk;
    case ImageStatus::kNoCard: return kReaderNoCard;
    case ImageStatus::kUnreadable: return kReaderImageError;
    case ImageStatus::kNotACardImage: return kReaderNotACardImage;
    case ImageStatus::kDamaged: return kReaderDamagedImage;
  }
  return kReaderImageError;
}

// Runs `operation` on the card on the reader and keeps what it changed.
//
// These are C functions: no C++ exception may leave them (it would unwind into a
// caller that knows nothing of it, or end the process). Anything thrown inside,
// out of memory above all, is the reader's own fault code.
template <typename Operation>
int32_t WithCard(int32_t reader, Operation operation) noexcept {
  if (reader != 0) return kReaderBadArgument;
  try {
    std::lock_guard lock(ReaderMutex());
    const std::string path = DefaultImagePath();
    LoadedImage image = LoadCardImage(path);
    if (image.status != ImageStatus::kOk) return CodeOf(image.status);
    MifareCard& card = *image.card;
    const MifareCard::State before = card.GetState();
    const int32_t code = operation(card);
    if (!(card.GetState() == before) && !SaveCardImage(path, card).empty()) return kReaderImageError;
    return code;
  } catch (...) {
    return kReaderFault;
  }
}

Key KeyAt(const uint8_t* key6) {
  Key key{};
  std::copy(key6, key6 + key.size(), key.begin());
  return key;
}

}  // namespace
}  // namespace rivo::vcard

using namespace rivo::vcard;

extern "C" {

int32_t RIVO_READER_CALL RFGetGuid(int32_t reader, uint32_t* serial) {
  if (!serial) return kReaderBadArgument;
  return WithCard(reader, [&](MifareCard& card) {
    card.Select();
    *serial = card.Uid();
    return kReaderOk;
  });
}

int32_t RIVO_READER_CALL RFLoadKey(int32_t reader, int32_t mode, int32_t sector, const uint8_t* key6) {
  if (!key6 || mode != 0) return kReaderBadArgument;
  return WithCard(reader, [&](MifareCard& card) { return CodeOf(card.Authenticate(sector, KeyAt(key6))); });
}

int32_t RIVO_READER_CALL RFReadChar(int32_t reader, int32_t block, uint8_t* buf16, uint32_t* serial) {
  if (!buf16 || !serial) return kReaderBadArgument;
  return WithCard(reader, [&](MifareCard& card) {
    if (card.Uid() != *serial) return static_cast<int32_t>(kReaderWrongSerial);
    Block data{};
    const CardStatus status = card.ReadBlock(block, data);
    if (status == CardStatus::kOk) std::copy(data.begin(), data.end(), buf16);
    return CodeOf(status);
  });
}

int32_t RIVO_READER_CALL RFWriteChar(int32_t reader, uint8_t block, const uint8_t* data16, uint32_t serial) {
  if (!data16) return kReaderBadArgument;
  return WithCard(reader, [&](MifareCard& card) {
    if (card.Uid() != serial) return static_cast<int32_t>(kReaderWrongSerial);
    Block data{};
    std::copy(data16, data16 + data.size(), data.begin());
    return CodeOf(card.WriteBlock(block, data));
  });
}

int32_t RIVO_READER_CALL RFChangePassA(int32_t reader, int32_t sector, const uint8_t* newkey6, uint32_t serial) {
  if (!newkey6) return kReaderBadArgument;
  return WithCard(reader, [&](MifareCard& card) {
    if (card.Uid() != serial) return static_cast<int32_t>(kReaderWrongSerial);
    return CodeOf(card.ChangeKeyA(sector, KeyAt(newkey6)));
  });
}

}  // extern "C"
