// A Mifare Classic 1K card on a contactless PC/SC reader, as a program talking to
// the reader sees it: the ATR the reader makes up for the card, and the answers
// to the storage-card commands (get UID, load key, authenticate, read and write
// a block), with the card model enforcing keys and access bits.
//
// The reader's key slots belong to the reader, not the card: they survive a new
// card session, and a card's session ends when the card is powered off or reset.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/reader/mifare_card.h"

namespace rivo::vcard {

using Bytes = std::vector<uint8_t>;

// The ATR of a Mifare Classic 1K card on a contactless PC/SC reader (storage-card ATR form).
inline const Bytes kMifare1KAtr = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                                   0x03, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6A};

class ContactlessCard {
 public:
  ContactlessCard(MifareCard card, Bytes atr);

  const Bytes& Atr() const { return atr_; }
  const MifareCard& Card() const { return card_; }

  // Power off, on or reset: the card is selected afresh, nothing stays authenticated.
  void PowerCycle() { card_.Select(); }

  // The response (data and status word) to one command.
  Bytes Answer(const Bytes& command);

 private:
  Bytes GetUid(const Bytes& command);
  Bytes LoadKey(const Bytes& command);
  Bytes Authenticate(const Bytes& command);
  Bytes ReadBinary(const Bytes& command);
  Bytes UpdateBinary(const Bytes& command);

  MifareCard card_;
  Bytes atr_;
  std::array<std::optional<Key>, 2> key_slots_{};
};

}  // namespace rivo::vcard
