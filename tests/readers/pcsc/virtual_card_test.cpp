// The virtual contactless card's answers to the storage-card commands, on their own.
#include <gtest/gtest.h>

#include "sim/pcsc_card/contactless_card.h"

namespace rivo::vcard {
namespace {

// The six-byte key the fresh card is built with; it only opens the card once it has been loaded
// into reader slot 0.
const Key kKey = {0x5C, 0x3E, 0x91, 0xA7, 0xD2, 0x4B};

// Joins the two trailing status bytes into one big-endian word, so an answer ending 0x90, 0x00
// gives 0x9000. An answer shorter than two bytes gives 0, which makes the check fail instead of
// reading out of range.
uint16_t StatusOf(const Bytes& answer) {
  return answer.size() < 2 ? 0 : static_cast<uint16_t>(answer[answer.size() - 2] << 8 | answer.back());
}

// A command: its header and data, one after the other.
Bytes Command(Bytes header, const Bytes& data) {
  // Appends the data after the header without changing it, so the header's own length byte must
  // already count the data, as LoadKey's 0x06 does for a six-byte key.
  const size_t at = header.size();
  header.resize(at + data.size());
  std::copy(data.begin(), data.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
  return header;
}

Bytes LoadKey(const Key& key, uint8_t slot = 0) {
  return Command({0xFF, 0x82, 0x00, slot, 0x06}, Bytes(key.begin(), key.end()));
}

// Builds a ten-byte authenticate command whose last three bytes are the block, the key type and
// the key slot. The key type defaults to 0x60; the test shows 0x61 is refused.
Bytes Auth(uint8_t block, uint8_t type = 0x60, uint8_t slot = 0) {
  return {0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, block, type, slot};
}

TEST(ContactlessCard, AnswersTheStorageCardCommandsLikeAReader) {
  ContactlessCard card(MifareCard::Fresh(0x0A0B0C0D, kKey), kMifare1KAtr);
  EXPECT_EQ(card.Answer({0xFF, 0xCA, 0x00, 0x00, 0x00}), (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 0x90, 0x00}));
  // Asking for two bytes of a four-byte serial is refused with a status whose low byte, 04, is the
  // length the card really has.
  EXPECT_EQ(StatusOf(card.Answer({0xFF, 0xCA, 0x00, 0x00, 0x02})), 0x6C04);
  EXPECT_EQ(StatusOf(card.Answer({0xFF, 0xB0, 0x00, 60, 0x10})), 0x6982) << "not authenticated";
  EXPECT_EQ(StatusOf(card.Answer(Auth(60))), 0x6984) << "no key in the slot yet";
  // A key sent to slot 2 is refused; the loads that succeed all go to slot 0.
  EXPECT_EQ(StatusOf(card.Answer(LoadKey(kKey, 2))), 0x6988);
  ASSERT_EQ(StatusOf(card.Answer(LoadKey({1, 2, 3, 4, 5, 6}))), 0x9000);
  EXPECT_EQ(StatusOf(card.Answer(Auth(60))), 0x6300) << "the wrong key";
  ASSERT_EQ(StatusOf(card.Answer(LoadKey(kKey))), 0x9000);
  EXPECT_EQ(StatusOf(card.Answer(Auth(60, 0x61))), 0x6986) << "key B is not served";
  // Block 64 lies past the last block of this card, so it is not found.
  EXPECT_EQ(StatusOf(card.Answer(Auth(64))), 0x6A82);
  // Authenticating block 62 opens its whole sector, blocks 60 to 63, which is why the read and
  // write of block 60 below succeed.
  ASSERT_EQ(StatusOf(card.Answer(Auth(62))), 0x9000);

  Bytes write = {0xFF, 0xD6, 0x00, 60, 0x10};
  for (uint8_t i = 0; i < 16; ++i) write.push_back(i);
  ASSERT_EQ(StatusOf(card.Answer(write)), 0x9000);
  const Bytes read = card.Answer({0xFF, 0xB0, 0x00, 60, 0x10});
  ASSERT_EQ(read.size(), 18u);
  EXPECT_EQ(Bytes(read.begin(), read.begin() + 16), Bytes(write.begin() + 5, write.end()));
  // The length byte says 15 while only two data bytes follow, so the command is refused for its
  // length.
  EXPECT_EQ(StatusOf(card.Answer({0xFF, 0xD6, 0x00, 60, 0x0F, 1, 2})), 0x6700);
  // Block 56 lies in sector 14 (blocks 56 to 59), which this session never authenticated.
  EXPECT_EQ(StatusOf(card.Answer({0xFF, 0xB0, 0x00, 56, 0x10})), 0x6982) << "sector 14 is closed";
  EXPECT_EQ(StatusOf(card.Answer({0x00, 0xA4, 0x04, 0x00})), 0x6E00);
  EXPECT_EQ(StatusOf(card.Answer({0xFF, 0x00, 0x00, 0x00})), 0x6D00);

  // A power cycle ends the card's session, not the reader's key slots.
  card.PowerCycle();
  EXPECT_EQ(StatusOf(card.Answer({0xFF, 0xB0, 0x00, 60, 0x10})), 0x6982);
  // The key loaded before the power cycle still sits in slot 0, so authentication works again
  // without loading it anew.
  EXPECT_EQ(StatusOf(card.Answer(Auth(60))), 0x9000);
}

TEST(ContactlessCard, TrailerWritesGoThroughTheCardsAccessRules) {
  ContactlessCard card(MifareCard::Fresh(1, kKey), kMifare1KAtr);
  ASSERT_EQ(StatusOf(card.Answer(LoadKey(kKey))), 0x9000);
  ASSERT_EQ(StatusOf(card.Answer(Auth(63))), 0x9000);
  // Eighteen bytes: the 16-byte block and the two status bytes.
  Bytes trailer = card.Answer({0xFF, 0xB0, 0x00, 63, 0x10});
  ASSERT_EQ(trailer.size(), 18u);
  EXPECT_EQ(Bytes(trailer.begin(), trailer.begin() + 6), Bytes(6, 0)) << "key A never reads back";
  // Puts key 1 to 6 in the trailer's first six bytes and copies bytes 6 to 15 back as they were
  // read.
  const Bytes write =
      Command({0xFF, 0xD6, 0x00, 63, 0x10, 1, 2, 3, 4, 5, 6}, Bytes(trailer.begin() + 6, trailer.begin() + 16));
  ASSERT_EQ(StatusOf(card.Answer(write)), 0x9000);
  EXPECT_EQ(card.Card().KeyA(15), (Key{1, 2, 3, 4, 5, 6}));
  // Byte 6 was copied back from the read, so it still holds the same value after the key change.
  EXPECT_EQ(card.Card().RawBlock(63)[6], 0xFF) << "access bits kept";
  // Block 0 stays read-only even with its sector open.
  ASSERT_EQ(StatusOf(card.Answer(Auth(0))), 0x9000);
  Bytes block0 = {0xFF, 0xD6, 0x00, 0x00, 0x10};
  // Pads the command to 21 bytes: a five-byte header and 16 bytes of 0xAA.
  block0.resize(21, 0xAA);
  EXPECT_EQ(StatusOf(card.Answer(block0)), 0x6982);
}

}  // namespace
}  // namespace rivo::vcard
