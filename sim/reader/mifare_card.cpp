/*
 * Applies the card rules to a single State value. Authenticate sets or clears the one
 * authenticated sector. Each guarded read and write checks the address, then that the block's
 * sector is the open one, then what the trailer's access bits allow key A to do. Access conditions
 * are decoded from the trailer on every call, so a trailer write takes effect at once. KeyA,
 * SetKeyA, RawBlock and SetRawBlock skip all of these checks.
 */
#include "sim/reader/mifare_card.h"

#include <algorithm>

namespace rivo::vcard {
namespace {

bool ValidBlock(int block) { return block >= 0 && block < kBlocks; }
bool ValidSector(int sector) { return sector >= 0 && sector < kSectors; }

// A sector whose access bits are malformed is locked: key A may do nothing there.
constexpr AccessCondition kLocked = 0b111;

}  // namespace

MifareCard MifareCard::Fresh(uint32_t uid, const Key& key_a) {
  State state;
  state.uid = uid;
  Block& manufacturer = state.memory[0];
  // UID bytes go most significant first. For 0x1A2B3C4D, block 0 starts 1A 2B 3C 4D, and the XOR
  // check byte at index 4 is 0x40.
  for (size_t i = 0; i < 4; ++i) manufacturer[i] = static_cast<uint8_t>(uid >> (24 - 8 * i));
  manufacturer[4] = static_cast<uint8_t>(manufacturer[0] ^ manufacturer[1] ^ manufacturer[2] ^ manufacturer[3]);
  manufacturer[5] = 0x08;  // SAK of a 1K card
  manufacturer[6] = 0x04;  // ATQA
  manufacturer[7] = 0x00;
  MifareCard card(state);
  for (int sector = 0; sector < kSectors; ++sector) {
    // Each trailer gets the transport access bits at byte 6 and key B at byte 10, then key A in
    // bytes 0 to 5.
    Block& trailer = card.state_.memory[static_cast<size_t>(TrailerOf(sector))];
    std::copy(kTransportAccessBits.begin(), kTransportAccessBits.end(), trailer.begin() + 6);
    std::copy(kFactoryKeyB.begin(), kFactoryKeyB.end(), trailer.begin() + 10);
    card.SetKeyA(sector, key_a);
  }
  return card;
}

MifareCard::MifareCard(State state) : state_(std::move(state)) {
  // A stored sector outside 0..15 is dropped, so the card starts with no sector open.
  if (state_.authenticated_sector && !ValidSector(*state_.authenticated_sector)) {
    state_.authenticated_sector.reset();
  }
}

void MifareCard::Select() { state_.authenticated_sector.reset(); }

CardStatus MifareCard::Authenticate(int sector, const Key& key_a) {
  // Any failed attempt, even one naming a bad sector, closes the sector that was open.
  if (!ValidSector(sector)) {
    state_.authenticated_sector.reset();
    return CardStatus::kBadAddress;
  }
  if (KeyA(sector) != key_a) {
    state_.authenticated_sector.reset();
    return CardStatus::kAuthenticationFailed;
  }
  state_.authenticated_sector = sector;
  return CardStatus::kOk;
}

bool MifareCard::IsOpen(int block) const {
  return state_.authenticated_sector && *state_.authenticated_sector == SectorOf(block);
}

AccessCondition MifareCard::ConditionOf(int block) const {
  // Example: block 61 is in sector 15, whose trailer is block 63, and it takes entry 1 of that
  // trailer's decoded conditions. Access bits that cannot be decoded give kLocked.
  const auto conditions = DecodeAccessBits(RawBlock(TrailerOf(SectorOf(block))).data() + kAccessBitsAt);
  return conditions ? (*conditions)[static_cast<size_t>(block % kBlocksPerSector)] : kLocked;
}

CardStatus MifareCard::ReadBlock(int block, Block& out) const {
  if (!ValidBlock(block)) return CardStatus::kBadAddress;
  if (!IsOpen(block)) return CardStatus::kNotAuthenticated;
  const AccessCondition condition = ConditionOf(block);
  // Key A always reads back as zeros, and key B does too unless the condition lets key A read it;
  // the access bits come back as stored.
  if (IsTrailer(block)) {
    out = RawBlock(block);
    std::fill(out.begin(), out.begin() + kAccessBitsAt, uint8_t{0});
    if (!KeyBReadableWithKeyA(condition)) std::fill(out.begin() + kKeyBAt, out.end(), uint8_t{0});
    return CardStatus::kOk;
  }
  if (!DataReadableWithKeyA(condition)) return CardStatus::kAccessDenied;
  out = RawBlock(block);
  return CardStatus::kOk;
}

CardStatus MifareCard::WriteBlock(int block, const Block& data) {
  if (!ValidBlock(block)) return CardStatus::kBadAddress;
  if (!IsOpen(block)) return CardStatus::kNotAuthenticated;
  // This is checked before the access bits, so block 0 and trailers are refused even in a fully
  // open sector.
  if (block == 0 || IsTrailer(block)) return CardStatus::kReadOnly;
  if (!DataWritableWithKeyA(ConditionOf(block))) return CardStatus::kAccessDenied;
  SetRawBlock(block, data);
  return CardStatus::kOk;
}

CardStatus MifareCard::ChangeKeyA(int sector, const Key& key_a) {
  if (!ValidSector(sector)) return CardStatus::kBadAddress;
  if (!IsOpen(TrailerOf(sector))) return CardStatus::kNotAuthenticated;
  if (!KeyAWritableWithKeyA(ConditionOf(TrailerOf(sector)))) return CardStatus::kAccessDenied;
  SetKeyA(sector, key_a);
  return CardStatus::kOk;
}

CardStatus MifareCard::WriteTrailer(int sector, const Block& trailer) {
  if (!ValidSector(sector)) return CardStatus::kBadAddress;
  const int block = TrailerOf(sector);
  if (!IsOpen(block)) return CardStatus::kNotAuthenticated;
  const AccessCondition condition = ConditionOf(block);
  const bool key_a = KeyAWritableWithKeyA(condition), access = AccessBitsWritableWithKeyA(condition),
             key_b = KeyBWritableWithKeyA(condition);
  // Each of the three parts is judged on its own, and the new access bits are validated only when
  // they are going to be written.
  if (!key_a && !access && !key_b) return CardStatus::kAccessDenied;
  // A real card would take malformed access bits and lock the sector for good.
  if (access && !DecodeAccessBits(trailer.data() + kAccessBitsAt)) return CardStatus::kBadAccessBits;
  Block written = RawBlock(block);
  const auto copy = [&](size_t from, size_t to) {
    std::copy(trailer.begin() + from, trailer.begin() + to, written.begin() + from);
  };
  // Parts that may not be written keep their stored bytes. Example: if only key A is writable, key
  // A comes from the new trailer while the access bits and key B stay as they were.
  if (key_a) copy(0, kAccessBitsAt);
  if (access) copy(kAccessBitsAt, kKeyBAt);
  if (key_b) copy(kKeyBAt, written.size());
  SetRawBlock(block, written);
  return CardStatus::kOk;
}

Key MifareCard::KeyA(int sector) const {
  Key key{};
  const Block& trailer = RawBlock(TrailerOf(sector));
  std::copy(trailer.begin(), trailer.begin() + 6, key.begin());
  return key;
}

// Does no range or session check; the caller must pass a sector in 0..15.
void MifareCard::SetKeyA(int sector, const Key& key_a) {
  Block& trailer = state_.memory[static_cast<size_t>(TrailerOf(sector))];
  std::copy(key_a.begin(), key_a.end(), trailer.begin());
}

}  // namespace rivo::vcard
