// The keys a card of this system carries: the factory transport key, laid into
// bytes as the control lays it into its key buffer, and a card's own key.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "control/cards/card_constants.h"
#include "control/cards/card_key.h"
#include "control/protocol/hex_text.h"

namespace rivo::testkit {

inline std::array<uint8_t, 6> TransportKeyBytes() {
  std::string text = cards::constants::kTransportKeyText;
  protocol::HexToBytes(text);
  return protocol::CardKeyBuffer();
}

inline std::array<uint8_t, 6> CardKeyBytes(uint32_t uid) {
  cards::CardKey key{};
  cards::DeriveCardKey(cards::SerialText(uid), key);
  return key;
}

}  // namespace rivo::testkit
