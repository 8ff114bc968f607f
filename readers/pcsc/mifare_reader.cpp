#include "readers/pcsc/mifare_reader.h"

#include <algorithm>

#include "control/cards/mifare_access.h"
#include "control/cards/reader_codes.h"

namespace rivo::pcsc {
namespace {

using namespace rivo::cards;

// Holds the card for the commands of one call; ends the hold on every way out.
class Hold {
 public:
  explicit Hold(Connection& connection) : connection_(connection), code_(connection.Begin()) {}
  ~Hold() {
    if (code_ == kReaderOk) connection_.End();
  }
  int32_t Code() const { return code_; }

 private:
  Connection& connection_;
  int32_t code_;
};

}  // namespace

bool MifareReader::ValidSector(int32_t sector) const { return sector >= 0 && sector < SectorsOf(connection_.Kind()); }

bool MifareReader::ValidBlock(int32_t block) const { return block >= 0 && block < BlocksOf(connection_.Kind()); }

int32_t MifareReader::Run(Command command, const Bytes& apdu, Response& response) {
  if (const int32_t code = connection_.Transmit(apdu, response); code != kReaderOk) return code;
  return response.Ok() ? kReaderOk : CodeOfStatus(command, response.status);
}

int32_t MifareReader::ReadUid(uint32_t& serial) {
  Response response;
  if (const int32_t code = Run(Command::kGetUid, GetUidCommand(), response); code != kReaderOk) return code;
  // The 32-bit serial number holds a 4-byte UID; a 7- or 10-byte one has no place in it.
  if (response.data.size() != 4) return kReaderNotMifare;
  serial = static_cast<uint32_t>(response.data[0]) << 24 | static_cast<uint32_t>(response.data[1]) << 16 |
           static_cast<uint32_t>(response.data[2]) << 8 | response.data[3];
  return kReaderOk;
}

int32_t MifareReader::SameCard(uint32_t serial) {
  if (!connection_.Connected()) return kReaderNoCard;
  uint32_t on_reader = 0;
  if (const int32_t code = ReadUid(on_reader); code != kReaderOk) return code;
  return on_reader == serial ? kReaderOk : kReaderWrongSerial;
}

int32_t MifareReader::GetGuid(uint32_t& serial) {
  if (const int32_t code = connection_.Connect(); code != kReaderOk) return code;
  Hold hold(connection_);
  if (hold.Code() != kReaderOk) return hold.Code();
  uint32_t uid = 0;
  if (const int32_t code = ReadUid(uid); code != kReaderOk) return code;
  selected_serial_ = uid;
  serial = uid;
  return kReaderOk;
}

int32_t MifareReader::Authenticate(int32_t sector, const uint8_t* key6) {
  Response response;
  // The key slot is the reader's, shared by every program: the load and its use
  // run under one hold of the card.
  if (const int32_t code = Run(Command::kLoadKey, LoadKeyCommand(key6), response); code != kReaderOk) return code;
  return Run(Command::kAuthenticate, AuthenticateCommand(TrailerOfSector(sector)), response);
}

int32_t MifareReader::LoadKey(int32_t sector, const uint8_t* key6) {
  Hold hold(connection_);
  if (hold.Code() != kReaderOk) return hold.Code();
  if (!ValidSector(sector)) return kReaderBadAddress;
  if (const int32_t code = SameCard(selected_serial_); code != kReaderOk) return code;
  return Authenticate(sector, key6);
}

int32_t MifareReader::ReadBlock(int32_t block, uint8_t* out16, uint32_t serial) {
  Hold hold(connection_);
  if (hold.Code() != kReaderOk) return hold.Code();
  if (!ValidBlock(block)) return kReaderBadAddress;
  if (const int32_t code = SameCard(serial); code != kReaderOk) return code;
  Response response;
  if (const int32_t code = Run(Command::kReadBlock, ReadBlockCommand(block), response); code != kReaderOk) return code;
  if (response.data.size() != kBlockSize) return kReaderNoAnswer;
  std::copy(response.data.begin(), response.data.end(), out16);
  return kReaderOk;
}

int32_t MifareReader::WriteBlock(int32_t block, const uint8_t* data16, uint32_t serial) {
  Hold hold(connection_);
  if (hold.Code() != kReaderOk) return hold.Code();
  if (!ValidBlock(block)) return kReaderBadAddress;
  if (block == 0 || IsTrailerBlock(block)) return kReaderReadOnly;
  if (const int32_t code = SameCard(serial); code != kReaderOk) return code;
  Response response;
  return Run(Command::kWriteBlock, WriteBlockCommand(block, data16), response);
}

int32_t MifareReader::ChangeKeyA(int32_t sector, const uint8_t* key6, uint32_t serial) {
  Hold hold(connection_);
  if (hold.Code() != kReaderOk) return hold.Code();
  if (!ValidSector(sector)) return kReaderBadAddress;
  if (const int32_t code = SameCard(serial); code != kReaderOk) return code;
  const int trailer_block = TrailerOfSector(sector);

  Response trailer;
  if (const int32_t code = Run(Command::kReadBlock, ReadBlockCommand(trailer_block), trailer); code != kReaderOk) {
    return code;
  }
  if (trailer.data.size() != kBlockSize) return kReaderNoAnswer;
  // Key B reads back as zeros where key A may not read it, and writing those
  // zeros would replace it: only a trailer whose key B key A reads, and whose
  // key A key A writes, is rewritten. Its access bits are written back unchanged.
  const auto conditions = DecodeAccessBits(trailer.data.data() + kAccessBitsAt);
  const AccessCondition condition = conditions ? (*conditions)[3] : 0b111;
  if (!conditions || !KeyAWritableWithKeyA(condition) || !KeyBReadableWithKeyA(condition)) return kReaderRefused;

  Bytes written = trailer.data;
  std::copy(key6, key6 + kKeySize, written.begin());
  Response response;
  if (const int32_t code = Run(Command::kWriteBlock, WriteBlockCommand(trailer_block, written.data()), response);
      code != kReaderOk) {
    return code;
  }
  // The card says nothing of which key it now holds: authenticating with the new
  // one proves the change, and leaves the sector open as a key load would.
  return Authenticate(sector, key6);
}

}  // namespace rivo::pcsc
