// The control's card methods end to end against the virtual reader library.
#include <gtest/gtest.h>

#include "control/cards/block_scrambling.h"
#include "control/cards/card_block.h"
#include "control/cards/card_constants.h"
#include "control/rivo.h"
#include "tests/sim/reader/reader_fixture.h"

namespace rivo {
namespace {

using testkit::VirtualReaderTest;
constexpr int kSector = cards::constants::kUserSector;
constexpr int kBlock = cards::constants::kUserBlock;

// Sentinel values no method would produce, so Untouched() tells whether a failed call wrote to any
// of its output arguments.
struct Outputs {
  int32_t type = -7;
  std::string money = "untouched";
  int32_t number = -8;
  bool Untouched() const { return type == -7 && money == "untouched" && number == -8; }
};

// Runs the whole card life once for each UID listed in the instantiation.
class CardLife : public VirtualReaderTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(CardLife, KeyIssueReadRekey) {
  const uint32_t uid = GetParam();
  PlaceFreshCard(uid);
  CRivo rivo;

  ASSERT_EQ(rivo.IniCard(1), 0) << rivo.LastError();
  // Keying with mode 1 puts the UID-derived key into key A of the user sector.
  EXPECT_EQ(LoadCard().KeyA(kSector), CardKeyOf(uid));

  ASSERT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), 0) << rivo.LastError();
  cards::CardBlock plain{};
  // The expected block is built and scrambled here with the control's own helpers, so the block on
  // the card must match it byte for byte.
  ASSERT_EQ(cards::BuildCardBlock(1, 124, 1234, 5678, plain, 0), 0);
  cards::CardBlock scrambled{};
  cards::ScrambleCardBlock(plain, scrambled);
  EXPECT_EQ(LoadCard().RawBlock(kBlock), scrambled);

  Outputs out;
  ASSERT_EQ(rivo.ReadUserCard(out.type, out.money, out.number), 0) << rivo.LastError();
  EXPECT_EQ(out.type, 1);
  EXPECT_EQ(out.money, "12.34");
  EXPECT_EQ(out.number, 5678);

  // Mode 2 puts the transport key back and mode 1 keys the card again. The data written before
  // must still read back afterwards.
  ASSERT_EQ(rivo.IniCard(2), 0) << rivo.LastError();
  EXPECT_EQ(LoadCard().KeyA(kSector), TransportKey());
  ASSERT_EQ(rivo.IniCard(1), 0) << rivo.LastError();
  EXPECT_EQ(LoadCard().KeyA(kSector), CardKeyOf(uid));

  Outputs again;
  ASSERT_EQ(rivo.ReadUserCard(again.type, again.money, again.number), 0) << rivo.LastError();
  EXPECT_EQ(again.money, "12.34");
  EXPECT_EQ(again.number, 5678);

  // Only sector 15 was ever keyed.
  const vcard::MifareCard card = LoadCard();
  // Every sector below the user sector still has the transport key.
  for (int sector = 0; sector < kSector; ++sector) EXPECT_EQ(card.KeyA(sector), TransportKey()) << sector;
  // No critical message was shown during the whole life.
  EXPECT_TRUE(critical.empty());
}

// 0x0000ABCD and 0x00000001 have serial texts with leading zeros.
INSTANTIATE_TEST_SUITE_P(Serials, CardLife, testing::Values(0x0000ABCDu, 0xDEADBEEFu, 0x00000001u, 0x10000000u));

TEST_F(VirtualReaderTest, AmountsReadBackInTheirShortestForm) {
  PlaceFreshCard(0x1A2B3C4D);
  CRivo rivo;
  ASSERT_EQ(rivo.IniCard(1), 0);
  // Amounts come back without trailing zeros and with at most two decimals. The halves in 0.125
  // and 0.375 land on 0.12 and 0.38.
  const struct {
    const char* written;
    const char* read;
  } cases[] = {{"12.50", "12.5"}, {"10", "10"}, {"0.05", "0.05"},          {"0.125", "0.12"},
               {"0.375", "0.38"}, {"0", "0"},   {"167772.15", "167772.15"}};
  for (const auto& c : cases) {
    // Type 255, number 16777215 and amount 167772.15 sit just below the values the refusal test
    // turns away, so these are the largest accepted.
    ASSERT_EQ(rivo.CretaeUserCard(255, c.written, 16777215), 0) << c.written << ": " << rivo.LastError();
    Outputs out;
    ASSERT_EQ(rivo.ReadUserCard(out.type, out.money, out.number), 0) << c.written;
    EXPECT_EQ(out.money, c.read) << c.written;
    EXPECT_EQ(out.type, 255);
    EXPECT_EQ(out.number, 16777215);
  }
}

// -2 means no card. Every method must return it without writing any output or creating an image
// file.
TEST_F(VirtualReaderTest, NoCardIsMinusTwoFromEveryMethodOutputsUntouched) {
  CRivo rivo;
  Outputs out;
  EXPECT_EQ(rivo.IniCard(1), -2);
  EXPECT_EQ(rivo.IniCard(2), -2);
  EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -2);
  EXPECT_EQ(rivo.ReadUserCard(out.type, out.money, out.number), -2);
  EXPECT_TRUE(out.Untouched());
  EXPECT_NE(rivo.LastError().find("no card"), std::string::npos) << rivo.LastError();
  EXPECT_EQ(ImageBytes(), "");  // and nothing was created
  EXPECT_TRUE(critical.empty());
}

TEST_F(VirtualReaderTest, IssueOnAnUnkeyedCardFailsAndWritesNothing) {
  PlaceFreshCard(0x0000ABCD);
  const auto before = LoadCard().GetState().memory;
  CRivo rivo;
  // On a card still holding the transport key, issuing is refused with -1 and the memory stays as
  // before. The read that follows fails too.
  EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1);
  EXPECT_NE(rivo.LastError().find("not keyed"), std::string::npos) << rivo.LastError();
  EXPECT_EQ(LoadCard().GetState().memory, before);
  Outputs out;
  EXPECT_NE(rivo.ReadUserCard(out.type, out.money, out.number), 0);
  EXPECT_TRUE(out.Untouched());
}

// The card is asked for first (which selects it again and so ends the reader's key
// session); the refusal then writes nothing: every block stays as it was.
TEST_F(VirtualReaderTest, RefusedValuesLeaveEveryBlockAsItWas) {
  PlaceFreshCard(0xDEADBEEF);
  CRivo rivo;
  ASSERT_EQ(rivo.IniCard(1), 0);
  ASSERT_EQ(rivo.CretaeUserCard(2, "50", 77), 0);
  const auto blocks = LoadCard().GetState().memory;
  const struct {
    int32_t type;
    const char* money;
    int32_t number;
  } refused[] = {{256, "1", 1},       {-1, "1", 1},    {1, "abc", 1},      {1, "", 1},   {1, "1,5", 1},
                 {1, "167772.16", 1}, {1, "-0.01", 1}, {1, "1", 16777216}, {1, "1", -1}, {1000, "x", -5}};
  // The refused set covers a type outside 0..255, amounts that are not plain non-negative numbers
  // with a dot or that exceed 167772.15, and numbers outside 0..16777215. After each refusal the
  // memory must equal the snapshot taken after the good issue.
  for (const auto& r : refused) {
    EXPECT_EQ(rivo.CretaeUserCard(r.type, r.money, r.number), -1) << r.type << " " << r.money << " " << r.number;
    EXPECT_FALSE(rivo.LastError().empty());
    EXPECT_EQ(LoadCard().GetState().memory, blocks) << r.type << " " << r.money << " " << r.number;
  }
  Outputs out;
  // The card still holds what the good issue wrote.
  ASSERT_EQ(rivo.ReadUserCard(out.type, out.money, out.number), 0);
  EXPECT_EQ(out.type, 2);
  EXPECT_EQ(out.money, "50");
  EXPECT_EQ(out.number, 77);
}

TEST_F(VirtualReaderTest, WrongKeyIsRefused) {
  vcard::MifareCard card = vcard::MifareCard::Fresh(0x1A2B3C4D, TransportKey());
  // With a foreign key A on the user sector, the writing methods return -1, while the read passes
  // on the reader's own positive code.
  card.SetKeyA(kSector, vcard::Key{1, 2, 3, 4, 5, 6});
  Save(card);
  CRivo rivo;
  EXPECT_EQ(rivo.IniCard(1), -1);
  EXPECT_EQ(rivo.IniCard(2), -1);
  EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1);
  Outputs out;
  EXPECT_GT(rivo.ReadUserCard(out.type, out.money, out.number), 0);  // the reader's own code
  EXPECT_TRUE(out.Untouched());
  // The card is left as placed, with the foreign key and an empty user block.
  EXPECT_EQ(LoadCard().KeyA(kSector), (vcard::Key{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(LoadCard().RawBlock(kBlock), cards::CardBlock{});
}

TEST_F(VirtualReaderTest, KeyingAKeyedCardAgainIsRefusedAndTheCardStaysKeyed) {
  PlaceFreshCard(0x0000ABCD);
  CRivo rivo;
  ASSERT_EQ(rivo.IniCard(1), 0);
  // A keyed card cannot be keyed again; the message names the transport key. Likewise a second
  // restore is refused and the transport key stays.
  EXPECT_EQ(rivo.IniCard(1), -1);
  EXPECT_NE(rivo.LastError().find("transport key"), std::string::npos) << rivo.LastError();
  EXPECT_EQ(LoadCard().KeyA(kSector), CardKeyOf(0x0000ABCD));
  ASSERT_EQ(rivo.IniCard(2), 0);
  EXPECT_EQ(rivo.IniCard(2), -1);
  EXPECT_EQ(LoadCard().KeyA(kSector), TransportKey());
}

TEST_F(VirtualReaderTest, DamagedBlockIsRefusedOutputsUntouched) {
  PlaceFreshCard(0xDEADBEEF);
  CRivo rivo;
  ASSERT_EQ(rivo.IniCard(1), 0);
  ASSERT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), 0);
  // Flips bit 0x04 in bytes from the first to the last three of the scrambled block. The issue at
  // the top of each round writes a good block again, so each round damages exactly one byte.
  for (int byte : {0, 5, 13, 14, 15}) {
    ASSERT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), 0);
    vcard::MifareCard card = LoadCard();
    cards::CardBlock block = card.RawBlock(kBlock);
    block[static_cast<size_t>(byte)] ^= 0x04;
    card.SetRawBlock(kBlock, block);
    Save(card);
    Outputs out;
    // A damaged block gives -1 and a message containing damaged, and no output is written.
    EXPECT_EQ(rivo.ReadUserCard(out.type, out.money, out.number), -1) << "byte " << byte;
    EXPECT_TRUE(out.Untouched()) << "byte " << byte;
    EXPECT_NE(rivo.LastError().find("damaged"), std::string::npos) << rivo.LastError();
  }
}

TEST_F(VirtualReaderTest, MissingLibraryIsShownOncePerCallAndFails) {
  PlaceFreshCard(0x0000ABCD);
  const std::string image = ImageBytes();
  // Points the control at a library file that does not exist.
  setenv("RIVO_READER_LIB", (folder + "/libMissing.so").c_str(), 1);
  CRivo rivo;
  EXPECT_EQ(rivo.IniCard(1), -1);
  // Each writing method shows one critical message per call. The read fails without one, so the
  // count stays at two.
  EXPECT_EQ(critical.size(), 1u);
  EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1);
  EXPECT_EQ(critical.size(), 2u);
  Outputs out;
  EXPECT_EQ(rivo.ReadUserCard(out.type, out.money, out.number), -1);
  EXPECT_EQ(critical.size(), 2u);  // a read shows nothing
  EXPECT_TRUE(out.Untouched());
  ASSERT_FALSE(critical.empty());
  EXPECT_NE(critical[0].find("libMissing.so"), std::string::npos) << critical[0];
  // Nothing reached the card image.
  EXPECT_EQ(ImageBytes(), image);

  // Naming the reader again binds it again.
  setenv("RIVO_READER_LIB", RIVO_TEST_READER_LIB, 1);
  // The same CRivo object binds the test reader once the variable names it again, so a failed
  // binding is not kept between calls.
  EXPECT_EQ(rivo.IniCard(1), 0) << rivo.LastError();
}

}  // namespace
}  // namespace rivo
