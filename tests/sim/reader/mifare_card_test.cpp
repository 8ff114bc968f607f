// The card's own rules, which the virtual reader and a later real reader backend share.
#include "sim/reader/mifare_card.h"

#include <gtest/gtest.h>

namespace rivo::vcard {
namespace {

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
  EXPECT_EQ(b0[0], 0x1A);
  EXPECT_EQ(b0[3], 0x4D);
  EXPECT_EQ(b0[4], 0x1A ^ 0x2B ^ 0x3C ^ 0x4D);  // BCC
  for (int sector = 0; sector < kSectors; ++sector) {
    const Block& trailer = card.RawBlock(MifareCard::TrailerOf(sector));
    EXPECT_EQ(card.KeyA(sector), kKey) << sector;
    EXPECT_TRUE(std::equal(kTransportAccessBits.begin(), kTransportAccessBits.end(), trailer.begin() + 6));
    EXPECT_TRUE(std::equal(kFactoryKeyB.begin(), kFactoryKeyB.end(), trailer.begin() + 10));
  }
  EXPECT_EQ(card.RawBlock(60), Block{});
  EXPECT_FALSE(card.AuthenticatedSector().has_value());
}

TEST(MifareCard, BlocksNeedTheirSectorAuthenticated) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  Block out = Filled(0xAA);
  EXPECT_EQ(card.ReadBlock(60, out), CardStatus::kNotAuthenticated);
  EXPECT_EQ(card.WriteBlock(60, Filled(1)), CardStatus::kNotAuthenticated);
  EXPECT_EQ(out, Filled(0xAA));

  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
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
  EXPECT_EQ(card.Authenticate(15, kKey), CardStatus::kAuthenticationFailed);  // another sector's key
  EXPECT_EQ(card.Authenticate(15, kFactoryKeyB), CardStatus::kAuthenticationFailed);
  EXPECT_EQ(card.Authenticate(15, Key{}), CardStatus::kAuthenticationFailed);  // what a trailer read shows
  EXPECT_EQ(card.Authenticate(15, kOther), CardStatus::kOk);
  EXPECT_EQ(card.Authenticate(16, kKey), CardStatus::kBadAddress);
  EXPECT_EQ(card.Authenticate(-1, kKey), CardStatus::kBadAddress);
}

TEST(MifareCard, ChangeKeyARewritesOnlyKeyAOfTheTrailer) {
  MifareCard card = MifareCard::Fresh(1, kKey);
  const Block before = card.RawBlock(63);
  EXPECT_EQ(card.ChangeKeyA(15, kOther), CardStatus::kNotAuthenticated);
  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  ASSERT_EQ(card.ChangeKeyA(15, kOther), CardStatus::kOk);
  const Block after = card.RawBlock(63);
  EXPECT_TRUE(std::equal(kOther.begin(), kOther.end(), after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 6, before.end(), after.begin() + 6));
  EXPECT_EQ(card.KeyA(14), kKey);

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
  EXPECT_EQ(card.ReadBlock(64, out), CardStatus::kBadAddress);
  EXPECT_EQ(card.WriteBlock(-1, out), CardStatus::kBadAddress);
}

TEST(MifareCard, StateRoundTripsWithItsSession) {
  MifareCard card = MifareCard::Fresh(7, kKey);
  ASSERT_EQ(card.Authenticate(15, kKey), CardStatus::kOk);
  const MifareCard copy(card.GetState());
  EXPECT_EQ(copy.AuthenticatedSector(), 15);
  MifareCard::State bad = card.GetState();
  bad.authenticated_sector = 99;
  EXPECT_FALSE(MifareCard(bad).AuthenticatedSector().has_value());
}

}  // namespace
}  // namespace rivo::vcard
