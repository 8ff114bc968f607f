/*
 * Answers PC/SC storage-card commands for one Mifare card. Answer checks for class byte FF and
 * dispatches on INS to one handler per command. Each handler checks lengths and parameters, calls
 * the MifareCard model and turns its CardStatus into a status word through StatusOf, and Status
 * appends that word after any data. Keys loaded into the two reader slots stay in key_slots_
 * across PowerCycle, so an Authenticate after a power cycle can reuse them.
 */
#include "sim/pcsc_card/contactless_card.h"

#include <algorithm>

namespace rivo::vcard {
namespace {

constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kNoInformation = 0x6300;  // what readers answer for a refused key
constexpr uint16_t kSecurityNotSatisfied = 0x6982;
constexpr uint16_t kKeyNotUsable = 0x6984;
constexpr uint16_t kKeyTypeUnknown = 0x6986;
constexpr uint16_t kKeyNumberInvalid = 0x6988;
constexpr uint16_t kWrongBlock = 0x6A82;
constexpr uint16_t kWrongP1P2 = 0x6B00;
constexpr uint16_t kInsUnknown = 0x6D00;
constexpr uint16_t kClassUnknown = 0x6E00;

constexpr uint8_t kKeyTypeA = 0x60;
constexpr size_t kHeader = 4;  // CLA INS P1 P2

// SW1 then SW2 follow the data: Status(0x9000, {0xAB}) gives AB 90 00.
Bytes Status(uint16_t sw, Bytes data = {}) {
  data.push_back(static_cast<uint8_t>(sw >> 8));
  data.push_back(static_cast<uint8_t>(sw));
  return data;
}

// Every refusal by access rules maps to 6982, and a wrong key maps to 6300.
uint16_t StatusOf(CardStatus status) {
  switch (status) {
    case CardStatus::kOk: return kOk;
    case CardStatus::kAuthenticationFailed: return kNoInformation;
    case CardStatus::kBadAddress: return kWrongBlock;
    case CardStatus::kNotAuthenticated:
    case CardStatus::kReadOnly:
    case CardStatus::kAccessDenied:
    case CardStatus::kBadAccessBits: return kSecurityNotSatisfied;
  }
  return kNoInformation;
}

// The command's data when its Lc byte says `length` bytes follow; nothing otherwise.
std::optional<Bytes> DataOf(const Bytes& command, size_t length) {
  // The Lc byte must equal length exactly; bytes after the data, such as an Le, are allowed and
  // ignored.
  if (command.size() < kHeader + 1 || command[kHeader] != length || command.size() < kHeader + 1 + length) {
    return std::nullopt;
  }
  return Bytes(command.begin() + kHeader + 1, command.begin() + static_cast<std::ptrdiff_t>(kHeader + 1 + length));
}

}  // namespace

ContactlessCard::ContactlessCard(MifareCard card, Bytes atr) : card_(std::move(card)), atr_(std::move(atr)) {
  // A new card starts selected, with nothing authenticated.
  card_.Select();
}

Bytes ContactlessCard::Answer(const Bytes& command) {
  // Fewer than four bytes cannot hold CLA INS P1 P2; past this check the handlers read indices 0
  // to 3 without checks.
  if (command.size() < kHeader) return Status(kWrongLength);
  if (command[0] != 0xFF) return Status(kClassUnknown);
  switch (command[1]) {
    case 0xCA: return GetUid(command);
    case 0x82: return LoadKey(command);
    case 0x86: return Authenticate(command);
    case 0xB0: return ReadBinary(command);
    case 0xD6: return UpdateBinary(command);
    default: return Status(kInsUnknown);
  }
}

Bytes ContactlessCard::GetUid(const Bytes& command) {
  if (command[2] != 0x00 || command[3] != 0x00) return Status(kWrongP1P2);
  const uint32_t uid = card_.Uid();
  Bytes bytes = {static_cast<uint8_t>(uid >> 24), static_cast<uint8_t>(uid >> 16), static_cast<uint8_t>(uid >> 8),
                 static_cast<uint8_t>(uid)};
  // Le 0 asks for the whole UID; a shorter Le cannot hold it.
  if (command.size() > kHeader && command[kHeader] != 0 && command[kHeader] < bytes.size()) {
    return Status(static_cast<uint16_t>(0x6C00 | bytes.size()));
  }
  return Status(kOk, bytes);
}

Bytes ContactlessCard::LoadKey(const Bytes& command) {
  const std::optional<Bytes> key = DataOf(command, 6);
  if (!key) return Status(kWrongLength);
  // P2 picks the slot, and with two slots only 0 and 1 are accepted.
  if (command[3] >= key_slots_.size()) return Status(kKeyNumberInvalid);
  Key slot{};
  std::copy(key->begin(), key->end(), slot.begin());
  key_slots_[command[3]] = slot;
  return Status(kOk);
}

Bytes ContactlessCard::Authenticate(const Bytes& command) {
  // Data: version 01, block (two bytes, high first), key type, key slot.
  const std::optional<Bytes> data = DataOf(command, 5);
  // Data whose first byte is not version 01 is also answered with wrong length.
  if (!data || (*data)[0] != 0x01) return Status(kWrongLength);
  const int block = (*data)[1] << 8 | (*data)[2];
  if (block >= kBlocks) return Status(kWrongBlock);
  if ((*data)[3] != kKeyTypeA) return Status(kKeyTypeUnknown);
  if ((*data)[4] >= key_slots_.size()) return Status(kKeyNumberInvalid);
  // A slot never loaded gives 6984.
  const std::optional<Key>& key = key_slots_[(*data)[4]];
  if (!key) return Status(kKeyNotUsable);
  // Authentication is per sector: the block only selects, through SectorOf, which sector's key is
  // checked.
  return Status(StatusOf(card_.Authenticate(MifareCard::SectorOf(block), *key)));
}

Bytes ContactlessCard::ReadBinary(const Bytes& command) {
  const int block = command[2] << 8 | command[3];
  // The command must be exactly the header plus Le, with no data.
  if (command.size() != kHeader + 1) return Status(kWrongLength);
  // An Le of 10 or 00 asks for the 16-byte block; any other Le gets 6C10, which names the right
  // length.
  if (command[kHeader] != 0x10 && command[kHeader] != 0x00) return Status(0x6C10);
  if (block >= kBlocks) return Status(kWrongBlock);
  Block out{};
  const CardStatus status = card_.ReadBlock(block, out);
  if (status != CardStatus::kOk) return Status(StatusOf(status));
  return Status(kOk, Bytes(out.begin(), out.end()));
}

Bytes ContactlessCard::UpdateBinary(const Bytes& command) {
  const int block = command[2] << 8 | command[3];
  const std::optional<Bytes> data = DataOf(command, 16);
  // Exactly 16 data bytes, with no trailing Le.
  if (!data || command.size() != kHeader + 1 + 16) return Status(kWrongLength);
  if (block >= kBlocks) return Status(kWrongBlock);
  Block bytes{};
  std::copy(data->begin(), data->end(), bytes.begin());
  // Trailer blocks go to WriteTrailer with their sector, and data blocks go to WriteBlock.
  const CardStatus status = MifareCard::IsTrailer(block) ? card_.WriteTrailer(MifareCard::SectorOf(block), bytes)
                                                         : card_.WriteBlock(block, bytes);
  return Status(StatusOf(status));
}

}  // namespace rivo::vcard
