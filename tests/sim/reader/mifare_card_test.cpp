// The card's own rules, which the virtual reader and a later real reader backend share.
#include "sim/reader/mifare_card.h"

#include <gtest/gtest.h>

namespace rivo::vcard {
namespace {

// A key given to every sector of a fresh card. kOther is a second key that must never match it.
const Key kKey = {0x5C, 0x3E, 0x91, 0xA7, 0xD2, 0x4B};
const Key kOther = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

Block Filled(uint8_t value) {
  Block block{};
  block.fill(value);
  return block;
}

TEST(MifareCard, FreshCardCarriesUidAndTheKeyInEveryTrailer) {
  const MifareCard card = MifareCard::Fresh(0x1A2B3C4D, kKey);
  EXPECT_EQ(card.Uid(), 0x1A2B3C4Du);
  const Block& b0 = card.RawBlock(0);
  // Block 0 holds the UID with its most significant byte first, followed by the XOR of the four
  // UID bytes.
  EXPECT_EQ(b0[0], 0x1A);
  EXPECT_EQ(b0[3], 0x4D);
  EXPECT_EQ(b0[4], 0x1A ^ 0x2B ^ 0x3C ^ 0x4D);  // BCC
  // Every trailer has key A in bytes 0 to 5, the transport access bits from byte 6 and the factory
  // key B from byte 10.
  for (int sector = 0; sector < kSectors; ++sector) {
    const Block& trailer = card.RawBlock(MifareCard::TrailerOf(sector));
    EXPECT_EQ(card.KeyA(sector), kKey) << sector;
    EXPECT_TRUE(std::equal(kTransportAccessBits.begin(), kTransportAccessBits.end(), trailer.begin() + 6));
    EXPECT_TRUE(std::equal(kFactoryKeyB.begin(), kFactoryKeyB.end(), trailer.begin() + 10));
  }
  // Data blocks start zeroed, and no sector is authenticated.
  EXPECT_EQ(card.RawBlock(60), Block{});
  EXPECT_FALSE(card.AuthenticatedSector().has_value());
}

TEST(MifareCard, BlocksNeedTheirSectorAuthenticated) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  Block out = Filled(0xAA);
  // Without a session both calls are refused, and the output block keeps its 0xAA filling.
  EXPECT_EQ(card.ReadBlock(60, out), CardStatus::kNotAuthenticated);
  EXPECT_EQ(card.WriteBlock(60, Filled(1)), CardStatus::kNotAuthenticated);
  EXPECT_EQ(out, Filled(0xAA));

  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  // Sector 15 covers blocks 60 to 63, so 60 and 62 are open, while 56 and 59 in sector 14 are not.
  EXPECT_EQ(card.WriteBlock(60, Filled(1)), CardStatus::kOk);
  EXPECT_EQ(card.WriteBlock(62, Filled(2)), CardStatus::kOk);
  EXPECT_EQ(card.ReadBlock(60, out), CardStatus::kOk);
  EXPECT_EQ(out, Filled(1));
  // Another sector stays closed.
  EXPECT_EQ(card.WriteBlock(56, Filled(3)), CardStatus::kNotAuthenticated);
  EXPECT_EQ(card.ReadBlock(59, out), CardStatus::kNotAuthenticated);
  EXPECT_EQ(card.RawBlock(56), Block{});
}

TEST(MifareCard, FailedAuthenticationClosesTheSectorUntilTheNextGoodOne) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  // A failed attempt drops the session even on the sector that was open. Reading, writing and
  // changing the key then all need a fresh success.
  EXPECT_EQ(card.Authenticate(15, kOther), CardStatus::kAuthenticationFailed);
  Block out{};
  EXPECT_EQ(card.ReadBlock(60, out), CardStatus::kNotAuthenticated);
  EXPECT_EQ(card.WriteBlock(60, Filled(1)), CardStatus::kNotAuthenticated);
  EXPECT_EQ(card.ChangeKeyA(15, kOther), CardStatus::kNotAuthenticated);

  // A failure on another sector closes this one too.
  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  EXPECT_EQ(card.Authenticate(3, kOther), CardStatus::kAuthenticationFailed);
  EXPECT_EQ(card.ReadBlock(60, out), CardStatus::kNotAuthenticated);

  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  EXPECT_EQ(card.ReadBlock(60, out), CardStatus::kOk);
}

TEST(MifareCard, OnlyKeyAOfThatSectorAuthenticates) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  card.SetKeyA(15, kOther);
  // Only the sector's current key A opens it. The key it had before and the factory key B do not.
  EXPECT_EQ(card.Authenticate(15, kKey), CardStatus::kAuthenticationFailed);  // another sector's key
  EXPECT_EQ(card.Authenticate(15, kFactoryKeyB), CardStatus::kAuthenticationFailed);
  EXPECT_EQ(card.Authenticate(15, Key{}), CardStatus::kAuthenticationFailed);  // what a trailer read shows
  EXPECT_EQ(card.Authenticate(15, kOther), CardStatus::kOk);
  // Sectors run 0 to 15. Anything outside that is a bad address, not a failed authentication.
  EXPECT_EQ(card.Authenticate(16, kKey), CardStatus::kBadAddress);
  EXPECT_EQ(card.Authenticate(-1, kKey), CardStatus::kBadAddress);
}

TEST(MifareCard, ChangeKeyARewritesOnlyKeyAOfTheTrailer) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  const Block before = card.RawBlock(63);
  EXPECT_EQ(card.ChangeKeyA(15, kOther), CardStatus::kNotAuthenticated);
  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  // ChangeKeyA needs an open session on the sector, as the refused call before it shows.
  ASSERT_EQ(card.ChangeKeyA(15, kOther), CardStatus::kOk);
  const Block after = card.RawBlock(63);
  // Only bytes 0 to 5 change: the access bits and key B stay, and sector 14 keeps the old key.
  EXPECT_TRUE(std::equal(kOther.begin(), kOther.end(), after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 6, before.end(), after.begin() + 6));
  EXPECT_EQ(card.KeyA(14), kKey);

  // After a new selection the old key no longer opens sector 15, and the new one does.
  card.Select();
  EXPECT_EQ(card.Authenticate(15, kKey), CardStatus::kAuthenticationFailed);
  EXPECT_EQ(card.Authenticate(15, kOther), CardStatus::kOk);
}

TEST(MifareCard, SelectEndsTheSession) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  card.Select();
  Block out{};
  EXPECT_EQ(card.ReadBlock(60, out), CardStatus::kNotAuthenticated);
}

TEST(MifareCard, ManufacturerBlockAndTrailersCannotBeWrittenAsData) {
  MifareCard card = MifareCard::Fresh(0xCAFEF00D, kKey);
  ASSERT_EQ(card.Authenticate(0, kKey), CardStatus::kOk);
  const Block b0 = card.RawBlock(0);
  // Block 0 and a trailer are refused as data writes even with the session open, and neither block
  // changes.
  EXPECT_EQ(card.WriteBlock(0, Filled(9)), CardStatus::kReadOnly);
  EXPECT_EQ(card.WriteBlock(3, Filled(9)), CardStatus::kReadOnly);
  EXPECT_EQ(card.RawBlock(0), b0);
  EXPECT_EQ(card.KeyA(0), kKey);

  // A trailer reads back with key A hidden.
  Block trailer{};
  ASSERT_EQ(card.ReadBlock(3, trailer), CardStatus::kOk);
  EXPECT_TRUE(std::all_of(trailer.begin(), trailer.begin() + 6, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(trailer[6], kTransportAccessBits[0]);

  Block out{};
  // Blocks run 0 to 63, so 64 and -1 are bad addresses.
  EXPECT_EQ(card.ReadBlock(64, out), CardStatus::kBadAddress);
  EXPECT_EQ(card.WriteBlock(-1, out), CardStatus::kBadAddress);
}

TEST(AccessBits, TransportBitsOpenDataBlocksAndTheTrailerToKeyA) {
  const auto conditions = DecodeAccessBits(kTransportAccessBits.data());
  ASSERT_TRUE(conditions);
  // Transport bits give condition 000 to the three data blocks and 001 to the trailer, and they
  // encode back to the same bytes.
  EXPECT_EQ(*conditions, (std::array<AccessCondition, 4>{0b000, 0b000, 0b000, 0b001}));
  const auto bytes = EncodeAccessBits(*conditions);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), kTransportAccessBits.begin()));
  // Every set of conditions survives the round trip; one flipped bit is caught.
  for (int c = 0; c < 8; ++c) {
    // Eight different sets, one for each c, each mixing conditions for all four blocks.
    const std::array<AccessCondition, 4> set = {c, 7 - c, c ^ 0b010, c ^ 0b101};
    auto encoded = EncodeAccessBits(set);
    EXPECT_EQ(DecodeAccessBits(encoded.data()), set);
    // Flips bit c of byte c % 3, one of the first three bytes; for c = 4 that is byte 1, mask
    // 0x10. The decoder must notice the mismatch and return nothing.
    encoded[static_cast<size_t>(c % 3)] ^= static_cast<uint8_t>(1u << c);
    EXPECT_FALSE(DecodeAccessBits(encoded.data())) << c;
  }
}

// A card whose sector 15 has the given conditions, opened with key A.
MifareCard OpenedWith(const std::array<AccessCondition, 4>& conditions) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  Block trailer = card.RawBlock(63);
  const auto bits = EncodeAccessBits(conditions);
  std::copy(bits.begin(), bits.end(), trailer.begin() + 6);
  // Key B is set to 0xB7 so a trailer read shows whether key B is visible. Block 60 gets 0x42 so a
  // real read can be told from an untouched output.
  std::fill(trailer.begin() + 10, trailer.end(), uint8_t{0xB7});
  card.SetRawBlock(63, trailer);
  card.SetRawBlock(60, Filled(0x42));
  EXPECT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  return card;
}

TEST(AccessBits, DataBlockConditionsForKeyA) {
  // Condition: may key A read, may key A write.
  const struct {
    AccessCondition condition;
    bool read, write;
  } cases[] = {{0b000, true, true},  {0b010, true, false},  {0b100, true, false},  {0b110, true, false},
               {0b001, true, false}, {0b011, false, false}, {0b101, false, false}, {0b111, false, false}};
  for (const auto& c : cases) {
    // Only block 60 gets the condition under test. Blocks 61 and 62 keep 000, and the trailer
    // keeps 001.
    MifareCard card = OpenedWith({c.condition, 0b000, 0b000, 0b001});
    Block out = Filled(0xEE);
    EXPECT_EQ(card.ReadBlock(60, out), c.read ? CardStatus::kOk : CardStatus::kAccessDenied) << c.condition;
    // A refused read leaves the output untouched, and a refused write leaves the 0x42 filling in
    // place.
    EXPECT_EQ(out, c.read ? Filled(0x42) : Filled(0xEE));
    EXPECT_EQ(card.WriteBlock(60, Filled(1)), c.write ? CardStatus::kOk : CardStatus::kAccessDenied) << c.condition;
    EXPECT_EQ(card.RawBlock(60), c.write ? Filled(1) : Filled(0x42));
    // Block 61 stays writable in every case, so conditions apply per block, not per sector.
    EXPECT_EQ(card.WriteBlock(61, Filled(1)), CardStatus::kOk) << "block 61 keeps condition 000";
  }
}

TEST(AccessBits, TrailerWritesOnlyWhatKeyAMayWrite) {
  const Key new_key = {9, 8, 7, 6, 5, 4};
  Block written{};
  std::copy(new_key.begin(), new_key.end(), written.begin());
  const auto new_bits = EncodeAccessBits({0b000, 0b000, 0b000, 0b000});
  std::copy(new_bits.begin(), new_bits.end(), written.begin() + 6);
  written[9] = 0x55;
  // The new trailer carries key A, all-000 access bits, byte 9 set to 0x55 and key B of 0xC3. Each
  // part therefore shows separately whether it was taken.
  std::fill(written.begin() + 10, written.end(), uint8_t{0xC3});
  // Condition: writes key A, access bits, key B; key B reads back.
  const struct {
    AccessCondition trailer;
    bool key_a, access, key_b, key_b_readable;
  } cases[] = {{0b000, true, false, true, true},    {0b001, true, true, true, true},
               {0b010, false, false, false, true},  {0b011, false, false, false, false},
               {0b100, false, false, false, false}, {0b101, false, false, false, false},
               {0b110, false, false, false, false}, {0b111, false, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trailer);
    MifareCard card = OpenedWith({0b000, 0b000, 0b000, c.trailer});
    const Block before = card.RawBlock(63);
    Block read{};
    ASSERT_EQ(card.ReadBlock(63, read), CardStatus::kOk);
    EXPECT_EQ(read[10], c.key_b_readable ? 0xB7 : 0x00);
    // The write succeeds if any part may be written and takes just those parts. Under 000 key A
    // and key B change but the access bits stay. Under 001 all three change. From 010 on nothing
    // may be written, and the call is refused.
    const bool any = c.key_a || c.access || c.key_b;
    EXPECT_EQ(card.WriteTrailer(15, written), any ? CardStatus::kOk : CardStatus::kAccessDenied);
    const Block after = card.RawBlock(63);
    EXPECT_EQ(after[0], c.key_a ? written[0] : before[0]);
    EXPECT_EQ(after[6], c.access ? written[6] : before[6]);
    EXPECT_EQ(after[9], c.access ? written[9] : before[9]);
    EXPECT_EQ(after[15], c.key_b ? written[15] : before[15]);
    // ChangeKeyA obeys the same permission for key A as WriteTrailer.
    EXPECT_EQ(card.ChangeKeyA(15, kOther), c.key_a ? CardStatus::kOk : CardStatus::kAccessDenied);
  }
  // Malformed access bits are refused whole instead of locking the sector.
  MifareCard card = OpenedWith({0b000, 0b000, 0b000, 0b001});
  const Block before = card.RawBlock(63);
  // One flipped bit makes the access bytes inconsistent. The trailer is then refused whole and
  // stays as before, even though condition 001 allows every part.
  written[7] ^= 0x10;
  EXPECT_EQ(card.WriteTrailer(15, written), CardStatus::kBadAccessBits);
  EXPECT_EQ(card.RawBlock(63), before);
  // Sector 14 has no session, and that refusal comes instead of the bad-bits one.
  EXPECT_EQ(card.WriteTrailer(14, written), CardStatus::kNotAuthenticated);
}

TEST(MifareCard, StateRoundTripsWithItsSession) {
  MifareCard card = MifareCard::Fresh(7, kKey);
  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  // A card built from a state keeps its open session.
  const MifareCard copy(card.GetState());
  EXPECT_EQ(copy.AuthenticatedSector(), 15);
  MifareCard::State bad = card.GetState();
  bad.authenticated_sector = 99;
  // An authenticated sector outside 0..15 in a state is dropped, leaving no session.
  EXPECT_FALSE(MifareCard(bad).AuthenticatedSector().has_value());
}

}  // namespace
}  // namespace rivo::vcard
