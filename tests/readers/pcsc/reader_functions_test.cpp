// The PC/SC reader library's functions through the real pcscd and vpcd, against
// the virtual contactless card.
#include <gtest/gtest.h>

#include <set>

#include "control/cards/mifare_access.h"
#include "control/cards/reader_codes.h"
#include "tests/readers/pcsc/pcsc_fixture.h"

namespace rivo {
namespace {

using namespace vcard;
using namespace cards;
using testkit::PcscTest;

// Sector 15 spans blocks 60 to 63: 15 × 4 = 60 is its first data block and 63 is its trailer.
constexpr int kSector = 15;
constexpr int kBlock = 60;
constexpr int kTrailer = 63;

// A 16-byte block with every byte set to value, used as data that is easy to recognize.
Block Filled(uint8_t value) {
  Block block{};
  block.fill(value);
  return block;
}

class PcscReader : public PcscTest {
 protected:
  // Selects the card on the reader and opens sector 15 with `key`.
  uint32_t SelectAndOpen(const Key& key) {
    uint32_t serial = 0;
    // Reader index 0 throughout. load_key's second argument must also be 0, since 1 is rejected as
    // a bad argument in the last test.
    EXPECT_EQ(Pcsc().get_guid(0, &serial), kReaderOk);
    EXPECT_EQ(Pcsc().load_key(0, 0, kSector, key.data()), kReaderOk);
    // The serial is returned because the writing calls take it and check it against the card on
    // the reader.
    return serial;
  }
};

TEST_F(PcscReader, SerialIsTheUidFirstByteMostSignificant) {
  // A small uid, one with the high bit set, and one with only its top and bottom bits set: a
  // reversed byte order or a sign extension would give a different serial.
  for (const uint32_t uid : {0x0000ABCDu, 0xDEADBEEFu, 0x80000001u}) {
    SCOPED_TRACE(uid);
    Place(MakeImage("card", uid));
    uint32_t serial = 0;
    ASSERT_EQ(Pcsc().get_guid(0, &serial), kReaderOk);
    EXPECT_EQ(serial, uid);
  }
}

TEST_F(PcscReader, OnlyTheSectorsKeyOpensItsBlocks) {
  // The image is not keyed, so sector 15 still has the transport key and the card key is the wrong
  // one.
  const std::string image = MakeImage("card", 0x1A2B3C4D);
  MifareCard card = Load(image);
  card.SetRawBlock(kBlock, Filled(0x5A));
  Save(image, card);
  Place(image);

  uint32_t serial = 0;
  ASSERT_EQ(Pcsc().get_guid(0, &serial), kReaderOk);
  // A failed authentication leaves the sector closed, so the read and the write that follow must
  // be refused.
  ASSERT_EQ(Pcsc().load_key(0, 0, kSector, CardKeyOf(serial).data()), kReaderAuthenticationFailed);
  // The 0xEE prefill shows whether a refused read touched the buffer.
  Block out = Filled(0xEE);
  EXPECT_EQ(Pcsc().read_char(0, kBlock, out.data(), &serial), kReaderRefused);
  EXPECT_EQ(Pcsc().write_char(0, kBlock, Filled(1).data(), serial), kReaderRefused);
  EXPECT_EQ(out, Filled(0xEE)) << "a refused read leaves the buffer alone";

  ASSERT_EQ(Pcsc().load_key(0, 0, kSector, TransportKey().data()), kReaderOk);
  ASSERT_EQ(Pcsc().read_char(0, kBlock, out.data(), &serial), kReaderOk);
  EXPECT_EQ(out, Filled(0x5A));
  // Block 56 is sector 14's first block; opening sector 15 does not open it.
  EXPECT_EQ(Pcsc().read_char(0, 56, out.data(), &serial), kReaderRefused) << "sector 14 is not open";
  // Reading does not change the image file.
  EXPECT_EQ(Load(image).RawBlock(kBlock), Filled(0x5A));
}

TEST_F(PcscReader, WritesLandOnlyOnOpenDataBlocks) {
  const std::string image = MakeImage("card", 0x01020304);
  Place(image);
  const uint32_t serial = SelectAndOpen(TransportKey());
  // A snapshot taken before any write, so that the final check over all of memory shows block 60
  // as the only change.
  const MifareCard before = Load(image);

  ASSERT_EQ(Pcsc().write_char(0, kBlock, Filled(0x11).data(), serial), kReaderOk);
  // Block 0 and the trailer are read-only through write_char. Block 56 is refused because sector
  // 14 is not open, and block 64 lies outside the card.
  EXPECT_EQ(Pcsc().write_char(0, 0, Filled(0x22).data(), serial), kReaderReadOnly);
  EXPECT_EQ(Pcsc().write_char(0, kTrailer, Filled(0x22).data(), serial), kReaderReadOnly);
  EXPECT_EQ(Pcsc().write_char(0, 56, Filled(0x22).data(), serial), kReaderRefused);
  EXPECT_EQ(Pcsc().write_char(0, 64, Filled(0x22).data(), serial), kReaderBadAddress);

  MifareCard expected = before;
  expected.SetRawBlock(kBlock, Filled(0x11));
  EXPECT_EQ(Load(image).GetState().memory, expected.GetState().memory);
}

TEST_F(PcscReader, KeyChangeWritesKeyAAndKeepsAccessBitsAndKeyB) {
  const std::string image = MakeImage("card", 0xCAFEF00D);
  Place(image);
  // Taken before the change, so that trailer bytes 6 onward (access bits and key B) can be
  // compared afterwards.
  const Block trailer_before = Load(image).RawBlock(kTrailer);
  const uint32_t serial = SelectAndOpen(TransportKey());
  const Key card_key = CardKeyOf(serial);
  ASSERT_EQ(Pcsc().change_pass_a(0, kSector, card_key.data(), serial), kReaderOk);

  const MifareCard after = Load(image);
  EXPECT_EQ(after.KeyA(kSector), card_key);
  // Bytes 0 to 5 of a trailer hold key A, and they are the only ones allowed to differ.
  EXPECT_TRUE(std::equal(trailer_before.begin() + 6, trailer_before.end(), after.RawBlock(kTrailer).begin() + 6));
  EXPECT_EQ(after.KeyA(14), TransportKey()) << "only sector 15 changed";

  uint32_t again = 0;
  // Selecting and authenticating again shows that the card now opens with the new key only.
  ASSERT_EQ(Pcsc().get_guid(0, &again), kReaderOk);
  EXPECT_EQ(Pcsc().load_key(0, 0, kSector, TransportKey().data()), kReaderAuthenticationFailed);
  EXPECT_EQ(Pcsc().load_key(0, 0, kSector, card_key.data()), kReaderOk);
}

// Under each access condition of the trailer, a key change either rewrites key A
// alone or leaves the whole trailer as it was: never a key B of zeros, never
// access bits that lock the sector.
TEST_F(PcscReader, KeyChangeRefusesTrailersItCouldDamage) {
  for (AccessCondition trailer = 0; trailer < 8; ++trailer) {
    SCOPED_TRACE(trailer);
    const std::string image = MakeImage("card", 0x11223344);
    MifareCard card = Load(image);
    Block raw = card.RawBlock(kTrailer);
    // The four access bytes go at trailer offsets 6 to 9. The data blocks keep condition 0b000,
    // and only the trailer's condition varies from 0 to 7.
    const auto bits = EncodeAccessBits({0b000, 0b000, 0b000, trailer});
    std::copy(bits.begin(), bits.end(), raw.begin() + 6);
    std::fill(raw.begin() + 10, raw.end(), uint8_t{0xB7});  // a key B that is not the factory's
    card.SetRawBlock(kTrailer, raw);
    Save(image, card);
    Place(image);

    const uint32_t serial = SelectAndOpen(TransportKey());
    const Key new_key = {1, 2, 3, 4, 5, 6};
    // Conditions 0b000 and 0b001 expect the change. The other six expect kReaderRefused and the
    // trailer left byte for byte as written.
    const bool safe = trailer == 0b000 || trailer == 0b001;
    EXPECT_EQ(Pcsc().change_pass_a(0, kSector, new_key.data(), serial), safe ? kReaderOk : kReaderRefused);
    Block expected = raw;
    // The expected trailer differs from raw only in bytes 0 to 5.
    if (safe) std::copy(new_key.begin(), new_key.end(), expected.begin());
    EXPECT_EQ(Load(image).RawBlock(kTrailer), expected);
  }
}

TEST_F(PcscReader, ACardSwappedBetweenCallsIsNeverWritten) {
  const std::string first = MakeImage("first", 0xA0A0A0A0);
  const std::string second = MakeImage("second", 0xB0B0B0B0);
  Place(first);
  const uint32_t serial = SelectAndOpen(TransportKey());

  // The same reader, another card that the transport key would open.
  Place(second);
  // The file's raw bytes are kept rather than a parsed card, so any rewrite of the image shows up.
  const std::string untouched = Bytes(second);
  Block out{};
  // Before the new card is selected, these calls only have to fail; the exact code is not checked.
  EXPECT_NE(Pcsc().write_char(0, kBlock, Filled(0x77).data(), serial), kReaderOk);
  EXPECT_NE(Pcsc().change_pass_a(0, kSector, Key{1, 2, 3, 4, 5, 6}.data(), serial), kReaderOk);
  // A copy, because read_char may write a serial back through the pointer.
  uint32_t asked = serial;
  EXPECT_NE(Pcsc().read_char(0, kBlock, out.data(), &asked), kReaderOk);
  // Even once the new card is selected and opened, the old serial writes nothing.
  const uint32_t other = SelectAndOpen(TransportKey());
  EXPECT_EQ(other, 0xB0B0B0B0u);
  // Once the new card is selected, a call with the old serial fails with kReaderWrongSerial.
  EXPECT_EQ(Pcsc().write_char(0, kBlock, Filled(0x77).data(), serial), kReaderWrongSerial);
  EXPECT_EQ(Pcsc().change_pass_a(0, kSector, Key{1, 2, 3, 4, 5, 6}.data(), serial), kReaderWrongSerial);
  EXPECT_EQ(Bytes(second), untouched);

  // Taken off with nothing in its place: no card.
  ASSERT_TRUE(stack->RemoveCard());
  // other was valid for the card that was taken off; with the slot empty the result is
  // kReaderNoCard.
  EXPECT_EQ(Pcsc().write_char(0, kBlock, Filled(0x77).data(), other), kReaderNoCard);
  EXPECT_EQ(Bytes(second), untouched);
}

TEST_F(PcscReader, NoCardNoMatchingReaderAndOtherCardsAreRefusedByName) {
  uint32_t serial = 0x12345678;
  // No card has been placed yet, and earlier tests' TearDown took theirs off, so the slot is
  // empty.
  EXPECT_EQ(Pcsc().get_guid(0, &serial), kReaderNoCard) << "a reader with nothing on it";

  const std::string image = MakeImage("card", 0x0BADCAFE);
  Place(image);
  setenv("RIVO_PCSC_READER", "No Such Reader", 1);
  // An unknown reader name gives kReaderNoReader, not kReaderNoCard.
  EXPECT_EQ(Pcsc().get_guid(0, &serial), kReaderNoReader);
  setenv("RIVO_PCSC_READER", "Virtual PCD 00 01", 1);  // vpcd's second slot, empty
  EXPECT_EQ(Pcsc().get_guid(0, &serial), kReaderNoCard);
  setenv("RIVO_PCSC_READER", "Virtual PCD 00 00", 1);
  EXPECT_EQ(Pcsc().get_guid(0, &serial), kReaderOk);
  unsetenv("RIVO_PCSC_READER");
  // The last successful get_guid, with the named reader, wrote this serial.
  EXPECT_EQ(serial, 0x0BADCAFEu);

  // A contactless smart card that is no Mifare Classic (ISO 14443-4 ATR).
  Place(image, {"--atr", "3B 80 80 01 01"});
  serial = 0x12345678;
  EXPECT_EQ(Pcsc().get_guid(0, &serial), kReaderNotMifare);
  // Refusing the card leaves serial as it was.
  EXPECT_EQ(serial, 0x12345678u);
  // Since get_guid refused the card, nothing is selected and load_key reports kReaderNoCard.
  EXPECT_EQ(Pcsc().load_key(0, 0, kSector, TransportKey().data()), kReaderNoCard) << "nothing is selected";

  EXPECT_EQ(Pcsc().get_guid(1, &serial), kReaderBadArgument);
  EXPECT_EQ(Pcsc().get_guid(0, nullptr), kReaderBadArgument);
  EXPECT_EQ(Pcsc().load_key(0, 1, kSector, TransportKey().data()), kReaderBadArgument);
}

TEST_F(PcscReader, EveryCodeHasItsOwnText) {
  std::set<std::string> texts;
  for (const ReaderCodeEntry& entry : kReaderCodeTexts) {
    const char* text = Pcsc().error_text(entry.code);
    ASSERT_NE(text, nullptr) << entry.code;
    // The set catches two codes that share the same text.
    EXPECT_TRUE(texts.insert(text).second) << "two codes share \"" << text << "\"";
  }
  // A code that is not in the table gives nullptr.
  EXPECT_EQ(Pcsc().error_text(-12345), nullptr);
}

}  // namespace
}  // namespace rivo
