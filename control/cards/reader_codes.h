// The result codes of this project's reader libraries (the virtual reader and the
// PC/SC reader), with the short text each library gives for a code through
// RFErrorText. 0 is success; callers of the five functions only tell 0 from the
// rest, and show the text to say why.
#pragma once

#include <cstdint>

namespace rivo::cards {

enum ReaderCode : int32_t {
  kReaderOk = 0,
  kReaderNoCard = 1,  // nothing on the reader (or the card left during the operation)
  kReaderAuthenticationFailed = 2,
  kReaderNotAuthenticated = 3,
  kReaderWrongSerial = 4,  // the serial number is not that of the card on the reader
  kReaderBadAddress = 5,
  kReaderReadOnly = 6,
  kReaderImageError = 7,   // the image cannot be read or replaced
  kReaderBadArgument = 8,  // a null buffer, an unknown reader or key mode
  // Codes of a reader reached through PC/SC.
  kReaderNoService = 10,    // pcscd is not running
  kReaderNoReader = 11,     // no reader (or none whose name matches)
  kReaderRemoved = 12,      // the reader went away during the operation
  kReaderRefused = 13,      // the card refused the block read or write
  kReaderNotMifare = 14,    // a card the storage-card commands cannot serve
  kReaderUnsupported = 15,  // the reader lacks a storage-card command
  kReaderNoAnswer = 16,     // the exchange with the reader or card failed
  kReaderBusy = 17,         // another program holds the card exclusively
  // Codes of the virtual reader's card image.
  kReaderNotACardImage = 20,  // the path holds no card image: not a regular file, too large, another text
  kReaderDamagedImage = 21,   // a card image whose uid, blocks or session are broken
  kReaderFault = 22,          // an unexpected fault inside the library (out of memory)
};

struct ReaderCodeEntry {
  int32_t code;
  const char* text;
};

inline constexpr ReaderCodeEntry kReaderCodeTexts[] = {
    {kReaderOk, "success"},
    {kReaderNoCard, "no card on the reader"},
    {kReaderAuthenticationFailed, "the card refused the key"},
    {kReaderNotAuthenticated, "the block's sector is not authenticated"},
    {kReaderWrongSerial, "the card on the reader is not the card of this operation"},
    {kReaderBadAddress, "no such block or sector on the card"},
    {kReaderReadOnly, "the block cannot be written"},
    {kReaderImageError, "the card image cannot be read or replaced"},
    {kReaderBadArgument, "bad argument to the reader library"},
    {kReaderNoService, "the PC/SC service (pcscd) is not running"},
    {kReaderNoReader, "no card reader found"},
    {kReaderRemoved, "the card reader was removed"},
    {kReaderRefused, "the card refused the block read or write"},
    {kReaderNotMifare, "the card is not a Mifare Classic 1K or 4K card"},
    {kReaderUnsupported, "the reader does not support the storage-card commands"},
    {kReaderNoAnswer, "the reader or the card did not answer properly"},
    {kReaderBusy, "the card is in use by another program"},
    {kReaderNotACardImage, "the card image path names no card image (see rivo-vcard show)"},
    {kReaderDamagedImage, "the card image is damaged (see rivo-vcard show)"},
    {kReaderFault, "the reader library failed unexpectedly"},
};

// The text of `code`, or nullptr for a code no library of this project returns.
inline constexpr const char* ReaderCodeTextOf(int32_t code) {
  for (const ReaderCodeEntry& entry : kReaderCodeTexts) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

}  // namespace rivo::cards
