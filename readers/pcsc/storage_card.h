// The storage-card commands that PC/SC contactless readers offer for Mifare
// Classic cards (the PC/SC storage-card pseudo-APDUs of class FF), the card kinds the
// reader names in the ATR it makes up for such a card, and what a failed
// command's status word means in this project's reader codes.
//
// Nothing here talks to a reader: these are the bytes and their meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rivo::pcsc {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kBlockSize = 16;
inline constexpr size_t kKeySize = 6;
// The reader's volatile key slot the key loads go to and authentications use.
inline constexpr uint8_t kKeySlot = 0;

enum class Command { kGetUid, kLoadKey, kAuthenticate, kReadBlock, kWriteBlock };

// FF CA 00 00 00: the card's UID, bytes in the order the card sent them.
Bytes GetUidCommand();
// FF 82 00 <slot> 06 <key>: puts a 6-byte key into the reader's volatile slot.
Bytes LoadKeyCommand(const uint8_t* key6);
// FF 86 00 00 05 01 00 <block> 60 <slot>: authenticates the block's sector with
// the key in the slot as key A.
Bytes AuthenticateCommand(int block);
// FF B0 00 <block> 10: the 16 bytes of a block.
Bytes ReadBlockCommand(int block);
// FF D6 00 <block> 10 <16 bytes>: writes a block.
Bytes WriteBlockCommand(int block, const uint8_t* data16);

// A response split into its data and its status word; nothing when it is shorter
// than a status word (a card pulled mid-command can leave an empty response).
struct Response {
  Bytes data;
  uint16_t status = 0;
  bool Ok() const { return status == 0x9000; }
};
std::optional<Response> SplitResponse(const uint8_t* bytes, size_t length);

// The reader code (control/cards/reader_codes.h) for a status word other than 90 00.
int32_t CodeOfStatus(Command command, uint16_t status);

// What the ATR says the card on a contactless reader is.
enum class CardKind { kMifareClassic1K, kMifareClassic4K, kOther };
CardKind KindOfAtr(const uint8_t* atr, size_t length);

// Block layout of Mifare Classic: sectors 0..31 have 4 blocks, sectors 32..39 of
// a 4K card have 16; the last block of a sector is its trailer. Blocks counts
// what the card has (64 or 256).
int FirstBlockOfSector(int sector);
int TrailerOfSector(int sector);
bool IsTrailerBlock(int block);
int SectorsOf(CardKind kind);
int BlocksOf(CardKind kind);

}  // namespace rivo::pcsc
