// A Mifare Classic 1K card as the virtual reader sees it: a UID, 64 blocks of 16
// bytes in 16 sectors of 4, each sector closed by a trailer (key A, access bits,
// key B), and the authentication state of the current session with the reader.
//
// The rules a real card enforces and this model keeps:
// - a key load authenticates a sector only with that sector's current key A;
// - block reads and writes need the block's sector to be authenticated;
// - a failed key load closes every sector until the next successful one;
// - a new selection of the card ends the session (nothing authenticated);
// - changing key A rewrites the sector trailer (new key A, access bits and key B kept);
// - block 0 (UID and manufacturer data) is read-only; a trailer reads back with key A as zeros;
// - the access bits decide what key A may do: read or write a data block, write
//   key A, the access bits or key B, read key B (it reads back as zeros otherwise).
//
// Only key A authenticates. A trailer changes through ChangeKeyA, or as a whole
// through WriteTrailer (what a reader's block write to a trailer does), never
// through WriteBlock. The model knows nothing of files or of the reader library;
// the virtual reader, the virtual PC/SC card and tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "control/cards/mifare_access.h"

namespace rivo::vcard {

// The access-bit rules are the reader interface's; the card model enforces them.
using namespace rivo::cards;

using Block = std::array<uint8_t, 16>;
using Key = std::array<uint8_t, 6>;

inline constexpr int kSectors = 16;
inline constexpr int kBlocksPerSector = 4;
inline constexpr int kBlocks = kSectors * kBlocksPerSector;
using Memory = std::array<Block, kBlocks>;

// Access bits of a card fresh from the factory (key A opens everything).
inline constexpr std::array<uint8_t, 4> kTransportAccessBits = {0xFF, 0x07, 0x80, 0x69};
inline constexpr Key kFactoryKeyB = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

enum class CardStatus {
  kOk,
  kAuthenticationFailed,  // the key is not the sector's key A
  kNotAuthenticated,      // the block's sector is not open
  kBadAddress,            // no such block or sector
  kReadOnly,              // block 0, or a trailer through WriteBlock
  kAccessDenied,          // the sector's access bits forbid it with key A
  kBadAccessBits,         // a trailer write whose access bits are not a valid encoding
};

class MifareCard {
 public:
  // Everything a card is, to be kept between sessions (the image of the card).
  struct State {
    uint32_t uid = 0;
    Memory memory{};
    std::optional<int> authenticated_sector;
    bool operator==(const State&) const = default;
  };

  // A card as it leaves the factory: manufacturer block from the UID, data blocks
  // zero, every sector trailer with `key_a`, the transport access bits and key B FF..FF.
  static MifareCard Fresh(uint32_t uid, const Key& key_a);

  explicit MifareCard(State state);

  const State& GetState() const { return state_; }
  uint32_t Uid() const { return state_.uid; }
  std::optional<int> AuthenticatedSector() const { return state_.authenticated_sector; }

  static int SectorOf(int block) { return block / kBlocksPerSector; }
  static int TrailerOf(int sector) { return sector * kBlocksPerSector + kBlocksPerSector - 1; }
  static bool IsTrailer(int block) { return block % kBlocksPerSector == kBlocksPerSector - 1; }

  // A new selection (anticollision and select): ends the session.
  void Select();
  CardStatus Authenticate(int sector, const Key& key_a);
  CardStatus ReadBlock(int block, Block& out) const;
  CardStatus WriteBlock(int block, const Block& data);
  CardStatus ChangeKeyA(int sector, const Key& key_a);
  // A block write to a sector trailer: key A, access bits (with byte 9) and key B
  // are each written where the current access bits let key A write them, and kept
  // otherwise; kAccessDenied when key A may write none of them.
  CardStatus WriteTrailer(int sector, const Block& trailer);

  // What a programming station with the card in hand sees and sets, past every
  // key: for placing prepared cards and for damaging one in a test.
  Key KeyA(int sector) const;
  void SetKeyA(int sector, const Key& key_a);
  const Block& RawBlock(int block) const { return state_.memory[static_cast<size_t>(block)]; }
  void SetRawBlock(int block, const Block& data) { state_.memory[static_cast<size_t>(block)] = data; }

 private:
  bool IsOpen(int block) const;
  AccessCondition ConditionOf(int block) const;

  State state_;
};

}  // namespace rivo::vcard
