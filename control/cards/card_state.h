// What the control remembers of the card reader between card calls.
#pragma once

#include <array>
#include <cstdint>

namespace rivo::cards {

struct CardState {
  uint32_t serial = 0;                  // filled by every serial-number query of the reader
  int32_t last_reader_result = 0;       // result of the latest reader or card step
  std::array<uint8_t, 16> plain{};      // the user data block, unscrambled
  std::array<uint8_t, 16> scrambled{};  // the block as stored on the card
};

}  // namespace rivo::cards
