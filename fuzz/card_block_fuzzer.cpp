// The card block decoder: any 16 bytes as block 60 of a card.
//
// Checks: a block that decodes scrambles back to exactly the bytes read, its
// fields lie in their ranges, and its money text reads back as the same amount.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "control/cards/block_scrambling.h"
#include "control/cards/card_block.h"
#include "control/cards/card_money.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size != 16) return 0;
  rivo::cards::CardBlock scrambled{};
  std::memcpy(scrambled.data(), data, 16);

  const auto fields = rivo::cards::DecodeUserBlock(scrambled);
  rivo::cards::CardBlock plain{};
  const bool checks = rivo::cards::UnscrambleCardBlock(scrambled, plain);
  if (fields.has_value() != checks) std::abort();
  if (!fields) return 0;

  rivo::cards::CardBlock again{};
  rivo::cards::ScrambleCardBlock(plain, again);
  if (again != scrambled) std::abort();
  if (fields->type < 0 || fields->type > rivo::cards::kMaxCardType) std::abort();
  if (fields->amount < 0 || fields->amount > rivo::cards::kMaxCardAmount) std::abort();
  if (fields->number < 0 || fields->number > rivo::cards::kMaxCardNumber) std::abort();
  const auto money = rivo::cards::ParseCardMoney(rivo::cards::FormatCardMoney(fields->amount));
  if (money.status != rivo::cards::MoneyStatus::kOk || money.hundredths != fields->amount) std::abort();
  return 0;
}
