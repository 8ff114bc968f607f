// The control's card methods: key a card, issue it, read it back.
//
// Every method starts from the card on the reader at that moment. A value the
// user block cannot hold is refused before any key or block step; a run-time
// error (reader library or function missing) is shown through the host's
// critical message and returns -1, never a success.
#include <string>

#include "control/cards/block_scrambling.h"
#include "control/cards/card_block.h"
#include "control/cards/card_constants.h"
#include "control/cards/card_key.h"
#include "control/cards/card_money.h"
#include "control/cards/reader_binding.h"
#include "control/host/host_seams.h"
#include "control/protocol/hex_text.h"
#include "control/rivo.h"
#include "control/rivo_impl.h"

namespace rivo {
namespace {

namespace c = cards::constants;

// The reader's code, with the library's own text for it when it has one.
std::string Code(int32_t r) {
  const std::string text = cards::ReaderCodeText(r);
  return " (reader code " + std::to_string(r) + (text.empty() ? "" : ": " + text) + ")";
}

// The reader tells why in its code (no card, no reader, no service, a damaged image…).
std::string NoCardText(int32_t r) { return "no card could be read from the reader" + Code(r); }

// The key loader: selects the card again and loads its derived key for `sector`
// into the reader: 0, -1 key refused, -2 no card. Throws ReaderUnavailable.
int32_t LoadCardKey(cards::CardState& card, int32_t sector) {
  int32_t r = cards::ReaderGetGuid(card.serial);
  card.last_reader_result = r;
  if (r != 0) return -2;
  auto& key = protocol::CardKeyBuffer();
  cards::DeriveCardKey(cards::SerialText(card.serial), key);
  r = cards::ReaderLoadKey(sector, key.data());
  card.last_reader_result = r;
  return r == 0 ? 0 : -1;
}

// Why a block operation after a key load failed, as far as the key load tells.
std::string KeyHint(int32_t key_result) {
  return key_result == -1 ? ": the card key was refused, the card is not keyed for this system" : "";
}

// The refusal text for issue arguments the user block cannot hold; "" when all fit.
std::string CheckIssueArguments(int32_t cardType, const std::string& cardMoney, int32_t cardNo,
                                cards::MoneyValue& money) {
  if (cardType < 0 || cardType > cards::kMaxCardType) {
    return "cardType " + std::to_string(cardType) + " is outside 0..255 (the card type is one byte)";
  }
  money = cards::ParseCardMoney(cardMoney);
  if (money.status == cards::MoneyStatus::kNotANumber) return "cardMoney \"" + cardMoney + "\" is not a number";
  if (money.status == cards::MoneyStatus::kOutOfRange) {
    return "cardMoney \"" + cardMoney + "\" is outside 0..167772.15 (the amount is 3 bytes of hundredths)";
  }
  if (cardNo < 0 || cardNo > cards::kMaxCardNumber) {
    return "cardNo " + std::to_string(cardNo) + " is outside 0..16777215 (the card number is 3 bytes)";
  }
  return "";
}

}  // namespace

int32_t CRivo::IniCard(int32_t nType) { return impl_->IniCard(nType); }
int32_t CRivo::CretaeUserCard(int32_t cardType, const std::string& cardMoney, int32_t cardNo) {
  return impl_->CretaeUserCard(cardType, cardMoney, cardNo);
}
int32_t CRivo::ReadUserCard(int32_t& cardType, std::string& cardMoney, int32_t& cardNo) {
  return impl_->ReadUserCard(cardType, cardMoney, cardNo);
}

int32_t CRivo::Impl::IniCard(int32_t nType) {
  try {
    card_.last_reader_result = 1;
    if (!CardOnReader()) return -2;
    int32_t r = 0;
    cards::CardKey card_key{};
    cards::DeriveCardKey(cards::SerialText(card_.serial), card_key);
    std::string transport = c::kTransportKeyText;
    protocol::HexToBytes(transport);
    const auto& buffer = protocol::CardKeyBuffer();
    // The key change needs the sector's current key loaded first; the change itself
    // tells whether it was the right one.
    if (nType == 1) {
      cards::ReaderLoadKey(c::kUserSector, buffer.data());
      r = cards::ReaderChangeKeyA(c::kUserSector, card_key.data(), card_.serial);
    } else {
      cards::ReaderLoadKey(c::kUserSector, card_key.data());
      r = cards::ReaderChangeKeyA(c::kUserSector, buffer.data(), card_.serial);
    }
    card_.last_reader_result = r;
    if (r != 0) {
      Fail(std::string("the reader refused the key change") + Code(r) + ": the card does not carry " +
           (nType == 1 ? "the factory transport key" : "its card key"));
      return -1;
    }
    Succeed();
    return 0;
  } catch (const cards::ReaderUnavailable& e) {
    return ReaderRuntimeError(e.what(), true);
  }
}

int32_t CRivo::Impl::CretaeUserCard(int32_t cardType, const std::string& cardMoney, int32_t cardNo) {
  card_.serial = 0;
  ClearCardBlock(card_.plain);
  ClearCardBlock(card_.scrambled);
  try {
    // The card first, as every card method: with none on the reader, that is the answer.
    if (!CardOnReader()) return -2;
    cards::MoneyValue money;
    if (const std::string refusal = CheckIssueArguments(cardType, cardMoney, cardNo, money); !refusal.empty()) {
      Fail(refusal);
      return -1;
    }
    cards::BuildCardBlock(cardType, c::kBlockFixedValue, money.hundredths, cardNo, card_.plain, 0);
    cards::ScrambleCardBlock(card_.plain, card_.scrambled);

    // A refused key shows as a refused write.
    const int32_t key_result = LoadCardKey(card_, c::kUserSector);
    card_.last_reader_result = key_result;

    int32_t r = cards::ReaderWriteBlock(static_cast<uint8_t>(c::kUserBlock), card_.scrambled.data(), card_.serial);
    card_.last_reader_result = r;
    if (r != 0) {
      Fail("card write refused" + Code(r) + KeyHint(key_result));
      return -1;
    }

    cards::CardBlock written = card_.scrambled;
    r = cards::ReaderReadBlock(c::kUserBlock, card_.scrambled.data(), card_.serial);
    card_.last_reader_result = r;
    if (r != 0) {
      Fail("card write could not be verified: reading the block back failed" + Code(r));
      return -1;
    }
    if (card_.scrambled != written) {
      Fail("card write could not be verified: the block read back differs from the block written");
      return -1;
    }
    ClearCardBlock(card_.plain);
    Succeed();
    return 0;
  } catch (const cards::ReaderUnavailable& e) {
    return ReaderRuntimeError(e.what(), true);
  }
}

int32_t CRivo::Impl::ReadUserCard(int32_t& cardType, std::string& cardMoney, int32_t& cardNo) {
  ClearCardBlock(card_.plain);
  ClearCardBlock(card_.scrambled);
  try {
    if (!CardOnReader()) return -2;
    const int32_t key_result = LoadCardKey(card_, c::kUserSector);
    int32_t r = cards::ReaderReadBlock(c::kUserBlock, card_.scrambled.data(), card_.serial);
    card_.last_reader_result = r;
    if (r != 0) {
      Fail("card block read failed" + Code(r) + KeyHint(key_result));
      return r;
    }
    if (!cards::UnscrambleCardBlock(card_.scrambled, card_.plain)) {
      Fail("block 60 is not a user card or is damaged: its check bytes do not match");
      return -1;
    }
    const cards::UserCardFields fields = cards::ReadCardFields(card_.plain);
    cardType = fields.type;
    cardMoney = cards::FormatCardMoney(fields.amount);
    cardNo = fields.number;
    Succeed();
    return 0;
  } catch (const cards::ReaderUnavailable& e) {
    // Reading shows nothing to the operator: the result and LastError tell.
    return ReaderRuntimeError(e.what(), false);
  }
}

// A reader library that cannot be used is a run-time error, never a result of 0.
int32_t CRivo::Impl::ReaderRuntimeError(const std::string& text, bool tell_operator) {
  Fail(text);
  if (tell_operator) host::ShowCritical(text);
  return -1;
}

// Every card operation starts by asking the reader for the card's serial number.
bool CRivo::Impl::CardOnReader() {
  const int32_t r = cards::ReaderGetGuid(card_.serial);
  card_.last_reader_result = r;
  if (r != 0) Fail(NoCardText(r));
  return r == 0;
}

}  // namespace rivo
