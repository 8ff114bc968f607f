#include "readers/pcsc/storage_card.h"

#include <algorithm>
#include <array>

#include "control/cards/reader_codes.h"

namespace rivo::pcsc {
namespace {

using namespace rivo::cards;

constexpr uint8_t kClass = 0xFF;
constexpr uint8_t kKeyTypeA = 0x60;

// A status word, or a family of them (mask 0xFF00 matches any second byte), with
// the commands it belongs to and the code it becomes. The first row that matches wins.
struct StatusRow {
  uint16_t status;
  uint16_t mask;
  unsigned commands;  // bit per Command; 0 for every command
  int32_t code;
};

constexpr unsigned Bit(Command c) { return 1u << static_cast<unsigned>(c); }
constexpr unsigned kBlockAccess = Bit(Command::kReadBlock) | Bit(Command::kWriteBlock);

constexpr std::array<StatusRow, 12> kStatusTable = {{
    // The reader does not know the command at all.
    {0x6D00, 0xFFFF, 0, kReaderUnsupported},
    {0x6E00, 0xFFFF, 0, kReaderUnsupported},
    {0x6A81, 0xFFFF, 0, kReaderUnsupported},
    {0x6800, 0xFF00, 0, kReaderUnsupported},
    // A key the reader cannot store.
    {0x0000, 0x0000, Bit(Command::kLoadKey), kReaderUnsupported},
    // No such block on the card.
    {0x6A82, 0xFFFF, Bit(Command::kAuthenticate) | kBlockAccess, kReaderBadAddress},
    // Anything else an authentication answers: the card did not take the key.
    {0x0000, 0x0000, Bit(Command::kAuthenticate), kReaderAuthenticationFailed},
    // The sector is not open for the block, or its access bits forbid it.
    {0x6982, 0xFFFF, kBlockAccess, kReaderRefused},
    {0x6981, 0xFFFF, kBlockAccess, kReaderRefused},
    {0x6986, 0xFFFF, kBlockAccess, kReaderRefused},
    {0x6300, 0xFFFF, kBlockAccess, kReaderRefused},
    {0x0000, 0x0000, 0, kReaderNoAnswer},
}};

Bytes Header(uint8_t ins, uint8_t p1, uint8_t p2) { return {kClass, ins, p1, p2}; }

}  // namespace

Bytes GetUidCommand() {
  Bytes apdu = Header(0xCA, 0x00, 0x00);
  apdu.push_back(0x00);
  return apdu;
}

Bytes LoadKeyCommand(const uint8_t* key6) {
  Bytes apdu = Header(0x82, 0x00, kKeySlot);
  apdu.push_back(static_cast<uint8_t>(kKeySize));
  apdu.insert(apdu.end(), key6, key6 + kKeySize);
  return apdu;
}

Bytes AuthenticateCommand(int block) {
  Bytes apdu = Header(0x86, 0x00, 0x00);
  const uint8_t data[] = {0x01, 0x00, static_cast<uint8_t>(block), kKeyTypeA, kKeySlot};
  apdu.push_back(sizeof data);
  apdu.insert(apdu.end(), std::begin(data), std::end(data));
  return apdu;
}

Bytes ReadBlockCommand(int block) {
  Bytes apdu = Header(0xB0, 0x00, static_cast<uint8_t>(block));
  apdu.push_back(static_cast<uint8_t>(kBlockSize));
  return apdu;
}

Bytes WriteBlockCommand(int block, const uint8_t* data16) {
  Bytes apdu = Header(0xD6, 0x00, static_cast<uint8_t>(block));
  apdu.push_back(static_cast<uint8_t>(kBlockSize));
  apdu.insert(apdu.end(), data16, data16 + kBlockSize);
  return apdu;
}

std::optional<Response> SplitResponse(const uint8_t* bytes, size_t length) {
  if (length < 2) return std::nullopt;
  Response response;
  response.data.assign(bytes, bytes + length - 2);
  response.status = static_cast<uint16_t>(bytes[length - 2] << 8 | bytes[length - 1]);
  return response;
}

int32_t CodeOfStatus(Command command, uint16_t status) {
  for (const StatusRow& row : kStatusTable) {
    if ((status & row.mask) != row.status) continue;
    if (row.commands != 0 && (row.commands & Bit(command)) == 0) continue;
    return row.code;
  }
  return kReaderNoAnswer;
}

CardKind KindOfAtr(const uint8_t* atr, size_t length) {
  // A PC/SC contactless reader makes up an ATR for a storage card whose
  // historical bytes carry 4F 0C, the registered application id A0 00 00 03 06,
  // the card's standard (03: ISO 14443 type A) and a two-byte card name.
  static constexpr uint8_t kApplication[] = {0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06};
  const uint8_t* end = atr + length;
  const uint8_t* at = std::search(atr, end, std::begin(kApplication), std::end(kApplication));
  if (end - at < static_cast<std::ptrdiff_t>(sizeof kApplication) + 3) return CardKind::kOther;
  const uint8_t* standard = at + sizeof kApplication;
  if (standard[0] != 0x03 || standard[1] != 0x00) return CardKind::kOther;
  if (standard[2] == 0x01) return CardKind::kMifareClassic1K;
  if (standard[2] == 0x02) return CardKind::kMifareClassic4K;
  return CardKind::kOther;
}

int FirstBlockOfSector(int sector) { return sector < 32 ? sector * 4 : 128 + (sector - 32) * 16; }

int TrailerOfSector(int sector) { return FirstBlockOfSector(sector) + (sector < 32 ? 3 : 15); }

bool IsTrailerBlock(int block) { return block < 128 ? block % 4 == 3 : (block - 128) % 16 == 15; }

int SectorsOf(CardKind kind) { return kind == CardKind::kMifareClassic4K ? 40 : 16; }

int BlocksOf(CardKind kind) { return kind == CardKind::kMifareClassic4K ? 256 : 64; }

}  // namespace rivo::pcsc
