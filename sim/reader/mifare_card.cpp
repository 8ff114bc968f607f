#include "sim/reader/mifare_card.h"

#include <algorithm>

namespace rivo::vcard {
namespace {

bool ValidBlock(int block) { return block >= 0 && block < kBlocks; }
bool ValidSector(int sector) { return sector >= 0 && sector < kSectors; }

}  // namespace

MifareCard MifareCard::Fresh(uint32_t uid, const Key& key_a) {
  State state;
  state.uid = uid;
  Block& manufacturer = state.memory[0];
  for (size_t i = 0; i < 4; ++i) manufacturer[i] = static_cast<uint8_t>(uid >> (24 - 8 * i));
  manufacturer[4] = static_cast<uint8_t>(manufacturer[0] ^ manufacturer[1] ^ manufacturer[2] ^ manufacturer[3]);
  manufacturer[5] = 0x08;  // SAK of a 1K card
  manufacturer[6] = 0x04;  // ATQA
  manufacturer[7] = 0x00;
  MifareCard card(state);
  for (int sector = 0; sector < kSectors; ++sector) {
    Block& trailer = card.state_.memory[static_cast<size_t>(TrailerOf(sector))];
    std::copy(kTransportAccessBits.begin(), kTransportAccessBits.end(), trailer.begin() + 6);
    std::copy(kFactoryKeyB.begin(), kFactoryKeyB.end(), trailer.begin() + 10);
    card.SetKeyA(sector, key_a);
  }
  return card;
}

MifareCard::MifareCard(State state) : state_(std::move(state)) {
  if (state_.authenticated_sector && !ValidSector(*state_.authenticated_sector)) {
    state_.authenticated_sector.reset();
  }
}

void MifareCard::Select() { state_.authenticated_sector.reset(); }

CardStatus MifareCard::Authenticate(int sector, const Key& key_a) {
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

CardStatus MifareCard::ReadBlock(int block, Block& out) const {
  if (!ValidBlock(block)) return CardStatus::kBadAddress;
  if (!IsOpen(block)) return CardStatus::kNotAuthenticated;
  out = RawBlock(block);
  if (IsTrailer(block)) std::fill(out.begin(), out.begin() + 6, uint8_t{0});
  return CardStatus::kOk;
}

CardStatus MifareCard::WriteBlock(int block, const Block& data) {
  if (!ValidBlock(block)) return CardStatus::kBadAddress;
  if (!IsOpen(block)) return CardStatus::kNotAuthenticated;
  if (block == 0 || IsTrailer(block)) return CardStatus::kReadOnly;
  SetRawBlock(block, data);
  return CardStatus::kOk;
}

CardStatus MifareCard::ChangeKeyA(int sector, const Key& key_a) {
  if (!ValidSector(sector)) return CardStatus::kBadAddress;
  if (!IsOpen(TrailerOf(sector))) return CardStatus::kNotAuthenticated;
  SetKeyA(sector, key_a);
  return CardStatus::kOk;
}

Key MifareCard::KeyA(int sector) const {
  Key key{};
  const Block& trailer = RawBlock(TrailerOf(sector));
  std::copy(trailer.begin(), trailer.begin() + 6, key.begin());
  return key;
}

void MifareCard::SetKeyA(int sector, const Key& key_a) {
  Block& trailer = state_.memory[static_cast<size_t>(TrailerOf(sector))];
  std::copy(key_a.begin(), key_a.end(), trailer.begin());
}

}  // namespace rivo::vcard
