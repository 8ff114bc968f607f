// One card model, two readers: a card image lies on the virtual reader
// (libUsbMf010.so) or, through rivo-pcsc-card, on a PC/SC reader. The same card
// gives the same serial number, so the same card key, through both libraries,
// and what one reader wrote the other reads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "control/host/host_seams.h"
#include "control/rivo.h"
#include "control/cards/reader_codes.h"
#include "tests/readers/pcsc/pcsc_fixture.h"

namespace rivo {
namespace {

using testkit::PcscTest;
using testkit::ReaderLibrary;

class TwoFrontEnds : public PcscTest {
 protected:
  void SetUp() override {
    PcscTest::SetUp();
    host::SetCriticalMessage([this](const std::string& text) { critical.push_back(text); });
  }
  void TearDown() override {
    host::SetCriticalMessage(nullptr);
    PcscTest::TearDown();
  }
  static const ReaderLibrary& Virtual() {
    static const ReaderLibrary library(RIVO_TEST_VIRTUAL_READER_LIB);
    return library;
  }
  // The card on the virtual reader instead: the PC/SC reader is left empty.
  void OnVirtualReader(const std::string& image) {
    ASSERT_TRUE(stack->RemoveCard());
    setenv("RIVO_VCARD", image.c_str(), 1);
    setenv("RIVO_READER_LIB", RIVO_TEST_VIRTUAL_READER_LIB, 1);
  }
  void OnPcscReader(const std::string& image) {
    Place(image);
    setenv("RIVO_READER_LIB", RIVO_TEST_PCSC_LIB, 1);
  }
  std::vector<std::string> critical;
};

TEST_F(TwoFrontEnds, SameSerialAndSameCardKeyThroughBothLibraries) {
  for (const uint32_t uid : {0x0000ABCDu, 0x1A2B3C4Du, 0xFEDCBA98u}) {
    SCOPED_TRACE(uid);
    const std::string image = MakeImage("card", uid);
    setenv("RIVO_VCARD", image.c_str(), 1);
    uint32_t through_virtual = 0, through_pcsc = 0;
    ASSERT_EQ(Virtual().get_guid(0, &through_virtual), cards::kReaderOk);
    Place(image);
    ASSERT_EQ(Pcsc().get_guid(0, &through_pcsc), cards::kReaderOk);
    EXPECT_EQ(through_pcsc, through_virtual);
    EXPECT_EQ(through_pcsc, uid);
    // The key each reader's card would be keyed with is the key the other opens.
    ASSERT_EQ(Pcsc().load_key(0, 0, 15, TransportKey().data()), cards::kReaderOk);
    ASSERT_EQ(Pcsc().change_pass_a(0, 15, CardKeyOf(through_pcsc).data(), through_pcsc), cards::kReaderOk);
    ASSERT_TRUE(stack->RemoveCard());
    ASSERT_EQ(Virtual().get_guid(0, &through_virtual), cards::kReaderOk);
    EXPECT_EQ(Virtual().load_key(0, 0, 15, CardKeyOf(through_virtual).data()), cards::kReaderOk);
  }
}

TEST_F(TwoFrontEnds, ACardIssuedOnOneReaderReadsOnTheOther) {
  const std::string image = MakeImage("card", 0x00C0FFEE);
  CRivo rivo;

  OnPcscReader(image);
  ASSERT_EQ(rivo.IniCard(1), 0) << rivo.LastError();
  ASSERT_EQ(rivo.CretaeUserCard(3, "88.5", 4321), 0) << rivo.LastError();

  OnVirtualReader(image);
  int32_t type = 0, number = 0;
  std::string money;
  ASSERT_EQ(rivo.ReadUserCard(type, money, number), 0) << rivo.LastError();
  EXPECT_EQ(type, 3);
  EXPECT_EQ(money, "88.5");
  EXPECT_EQ(number, 4321);
  ASSERT_EQ(rivo.CretaeUserCard(4, "0.05", 99), 0) << rivo.LastError();

  OnPcscReader(image);
  ASSERT_EQ(rivo.ReadUserCard(type, money, number), 0) << rivo.LastError();
  EXPECT_EQ(type, 4);
  EXPECT_EQ(money, "0.05");
  EXPECT_EQ(number, 99);
  // Back to the factory key on the PC/SC reader; the virtual reader agrees.
  ASSERT_EQ(rivo.IniCard(2), 0) << rivo.LastError();
  OnVirtualReader(image);
  ASSERT_EQ(rivo.IniCard(1), 0) << rivo.LastError();
  EXPECT_TRUE(critical.empty());
}

}  // namespace
}  // namespace rivo
