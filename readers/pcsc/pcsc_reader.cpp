// The reader library's five functions over any PC/SC contactless reader that
// offers the storage-card commands for Mifare Classic, plus RFErrorText.
//
// One card connection serves the whole process; the functions take turns on it.
#include <mutex>

#include "control/cards/reader_api.h"
#include "readers/pcsc/mifare_reader.h"
#include "control/cards/reader_codes.h"

namespace {

using namespace rivo::cards;

std::mutex& ReaderMutex() {
  static std::mutex mutex;
  return mutex;
}

rivo::pcsc::MifareReader& TheReader() {
  static rivo::pcsc::MifareReader reader;
  return reader;
}

// Runs `operation` on the reader when the reader argument is the one there is (0).
template <typename Operation>
int32_t WithReader(int32_t reader, Operation operation) {
  if (reader != 0) return kReaderBadArgument;
  std::lock_guard lock(ReaderMutex());
  return operation(TheReader());
}

}  // namespace

extern "C" {

int32_t RIVO_READER_CALL RFGetGuid(int32_t reader, uint32_t* serial) {
  if (!serial) return kReaderBadArgument;
  return WithReader(reader, [&](rivo::pcsc::MifareReader& r) { return r.GetGuid(*serial); });
}

int32_t RIVO_READER_CALL RFLoadKey(int32_t reader, int32_t mode, int32_t sector, const uint8_t* key6) {
  if (!key6 || mode != 0) return kReaderBadArgument;
  return WithReader(reader, [&](rivo::pcsc::MifareReader& r) { return r.LoadKey(sector, key6); });
}

int32_t RIVO_READER_CALL RFReadChar(int32_t reader, int32_t block, uint8_t* buf16, uint32_t* serial) {
  if (!buf16 || !serial) return kReaderBadArgument;
  return WithReader(reader, [&](rivo::pcsc::MifareReader& r) { return r.ReadBlock(block, buf16, *serial); });
}

int32_t RIVO_READER_CALL RFWriteChar(int32_t reader, uint8_t block, const uint8_t* data16, uint32_t serial) {
  if (!data16) return kReaderBadArgument;
  return WithReader(reader, [&](rivo::pcsc::MifareReader& r) { return r.WriteBlock(block, data16, serial); });
}

int32_t RIVO_READER_CALL RFChangePassA(int32_t reader, int32_t sector, const uint8_t* newkey6, uint32_t serial) {
  if (!newkey6) return kReaderBadArgument;
  return WithReader(reader, [&](rivo::pcsc::MifareReader& r) { return r.ChangeKeyA(sector, newkey6, serial); });
}

const char* RIVO_READER_CALL RFErrorText(int32_t code) { return ReaderCodeTextOf(code); }

}  // extern "C"
