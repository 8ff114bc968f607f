// The storage-card commands' bytes and what their answers mean, on their own.
#include "readers/pcsc/storage_card.h"

#include <gtest/gtest.h>

#include "readers/pcsc/pcsc_connection.h"
#include "control/cards/reader_codes.h"

namespace rivo::pcsc {
namespace {

using namespace rivo::cards;

TEST(StorageCard, CommandBytes) {
  // An arbitrary key and the data bytes 0 to 15 make every byte position of the commands visible.
  const uint8_t key[6] = {0x5C, 0x3E, 0x91, 0xA7, 0xD2, 0x4B};
  uint8_t data[16];
  for (uint8_t i = 0; i < 16; ++i) data[i] = i;
  // Each command is a class byte 0xFF, an instruction byte, P1, P2 and then a length byte.
  EXPECT_EQ(GetUidCommand(), (Bytes{0xFF, 0xCA, 0x00, 0x00, 0x00}));
  // The length 6 is followed by the six key bytes in the order given.
  EXPECT_EQ(LoadKeyCommand(key), (Bytes{0xFF, 0x82, 0x00, 0x00, 0x06, 0x5C, 0x3E, 0x91, 0xA7, 0xD2, 0x4B}));
  // A five-byte data field whose third byte is the block number, here 63.
  EXPECT_EQ(AuthenticateCommand(63), (Bytes{0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, 63, 0x60, 0x00}));
  // The block number goes in P2, and the length 0x10 asks for 16 bytes, one block.
  EXPECT_EQ(ReadBlockCommand(60), (Bytes{0xFF, 0xB0, 0x00, 60, 0x10}));
  const Bytes write = WriteBlockCommand(60, data);
  // 21 = 5 header bytes + 16 data bytes.
  ASSERT_EQ(write.size(), 21u);
  EXPECT_EQ(Bytes(write.begin(), write.begin() + 5), (Bytes{0xFF, 0xD6, 0x00, 60, 0x10}));
  EXPECT_EQ(Bytes(write.begin() + 5, write.end()), Bytes(data, data + 16));
}

TEST(StorageCard, AResponseNeedsItsStatusWord) {
  const uint8_t none[] = {0};
  const uint8_t one[] = {0x90};
  const uint8_t uid[] = {0x1A, 0x2B, 0x3C, 0x4D, 0x90, 0x00};
  // Anything shorter than the two status-word bytes is rejected, so lengths 0 and 1 both fail.
  EXPECT_FALSE(SplitResponse(none, 0));
  EXPECT_FALSE(SplitResponse(one, 1));
  const auto response = SplitResponse(uid, sizeof uid);
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->Ok());
  // The last two bytes become the status word and the rest is the data, so six bytes give four
  // bytes of UID.
  EXPECT_EQ(response->data, (Bytes{0x1A, 0x2B, 0x3C, 0x4D}));
}

TEST(StorageCard, StatusWordsBecomeReaderCodes) {
  // The same status word maps by command: 0x6300 is an authentication failure for kAuthenticate, a
  // refusal for kWriteBlock and no answer for kGetUid.
  const struct {
    Command command;
    uint16_t status;
    int32_t code;
  } cases[] = {
      {Command::kAuthenticate, 0x6300, kReaderAuthenticationFailed},
      {Command::kAuthenticate, 0x6982, kReaderAuthenticationFailed},
      {Command::kAuthenticate, 0x6A82, kReaderBadAddress},
      {Command::kReadBlock, 0x6982, kReaderRefused},
      {Command::kWriteBlock, 0x6300, kReaderRefused},
      {Command::kWriteBlock, 0x6A82, kReaderBadAddress},
      {Command::kLoadKey, 0x6986, kReaderUnsupported},
      {Command::kGetUid, 0x6A81, kReaderUnsupported},
      {Command::kReadBlock, 0x6D00, kReaderUnsupported},
      {Command::kGetUid, 0x6300, kReaderNoAnswer},
      {Command::kReadBlock, 0x6F00, kReaderNoAnswer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOfStatus(c.command, c.status), c.code)
        << std::hex << c.status << " for command " << static_cast<int>(c.command);
  }
}

TEST(StorageCard, OnlyMifareClassic1KAnd4KAtrsAreServed) {
  // The 1K and 4K ATRs differ only in byte 14 and in the last byte. Another value at byte 14 or
  // byte 12, a short ATR or a cut-off ATR each give kOther.
  const struct {
    Bytes atr;
    CardKind kind;
  } cases[] = {
      {{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
        0x03, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6A},
       CardKind::kMifareClassic1K},
      {{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
        0x03, 0x06, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x69},
       CardKind::kMifareClassic4K},
      // Ultralight, Mini, another standard, an ISO 14443-4 card, a cut-off ATR.
      {{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
        0x03, 0x06, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x68},
       CardKind::kOther},
      {{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
        0x03, 0x06, 0x03, 0x00, 0x26, 0x00, 0x00, 0x00, 0x00, 0x4D},
       CardKind::kOther},
      {{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
        0x03, 0x06, 0x11, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x7A},
       CardKind::kOther},
      {{0x3B, 0x80, 0x80, 0x01, 0x01}, CardKind::kOther},
      {{0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06, 0x03}, CardKind::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfAtr(c.atr.data(), c.atr.size()), c.kind);
}

TEST(StorageCard, SectorLayoutOf1KAnd4KCards) {
  // Sectors 0 to 31 have 4 blocks each, so sector 15 starts at 15 × 4 = 60. From block 128 on,
  // sectors have 16 blocks: sector 32 covers 128 to 143, and sector 39 ends at 128 + 8 × 16 − 1 =
  // 255.
  EXPECT_EQ(FirstBlockOfSector(15), 60);
  EXPECT_EQ(TrailerOfSector(15), 63);
  EXPECT_EQ(FirstBlockOfSector(32), 128);
  EXPECT_EQ(TrailerOfSector(32), 143);
  EXPECT_EQ(TrailerOfSector(39), 255);
  EXPECT_TRUE(IsTrailerBlock(63));
  // 131 mod 4 = 3 would make block 131 a trailer under the four-block rule, but it lies inside
  // sector 32's sixteen blocks, so it is not one.
  EXPECT_FALSE(IsTrailerBlock(131));
  EXPECT_TRUE(IsTrailerBlock(143));
}

TEST(PcscResults, ReaderGoneMeansNoReaderWhenChoosingAndRemovedWhenInUse) {
  // The second argument of CodeOfPcscResult says whether a reader is being chosen. A vanished
  // reader gives kReaderNoReader while choosing and kReaderRemoved once in use; the other results
  // map the same way in both cases.
  const struct {
    LONG result;
    int32_t selecting;
    int32_t in_use;
  } cases[] = {
      {SCARD_E_NO_SERVICE, kReaderNoService, kReaderNoService},
      {SCARD_E_SERVICE_STOPPED, kReaderNoService, kReaderNoService},
      {SCARD_E_READER_UNAVAILABLE, kReaderNoReader, kReaderRemoved},
      {SCARD_E_UNKNOWN_READER, kReaderNoReader, kReaderRemoved},
      {SCARD_E_NO_READERS_AVAILABLE, kReaderNoReader, kReaderRemoved},
      {SCARD_W_REMOVED_CARD, kReaderNoCard, kReaderNoCard},
      {SCARD_E_NO_SMARTCARD, kReaderNoCard, kReaderNoCard},
      {SCARD_E_SHARING_VIOLATION, kReaderBusy, kReaderBusy},
      {SCARD_W_UNRESPONSIVE_CARD, kReaderNoAnswer, kReaderNoAnswer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOfPcscResult(c.result, true), c.selecting) << std::hex << c.result;
    EXPECT_EQ(CodeOfPcscResult(c.result, false), c.in_use) << std::hex << c.result;
  }
}

}  // namespace
}  // namespace rivo::pcsc
