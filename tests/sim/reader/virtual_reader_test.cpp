// The reader library's five functions over the card image, called as the control calls them.
#include <gtest/gtest.h>

#include <fstream>

#include "control/cards/reader_binding.h"
#include "control/cards/reader_codes.h"
#include "tests/sim/reader/reader_fixture.h"

namespace rivo::vcard {
namespace {

using VirtualReader = testkit::VirtualReaderTest;
using namespace rivo::cards;

// Without an image file every call reports no card, and the serial keeps its prefilled value,
// which shows that a failed ReaderGetGuid writes nothing to it.
TEST_F(VirtualReader, NoImageIsNoCard) {
  uint32_t serial = 0x12345678;
  EXPECT_EQ(ReaderGetGuid(serial), kReaderNoCard);
  EXPECT_EQ(serial, 0x12345678u);
  const Key key = TransportKey();
  EXPECT_EQ(ReaderLoadKey(15, key.data()), kReaderNoCard);
}

// A write to block 60 fails until the transport key is loaded for sector 15. After that, the
// write, a read-back and the saved image all agree, so the authentication from the key load
// outlives the call that made it.
TEST_F(VirtualReader, KeyLoadInOneCallOpensTheSectorForTheNext) {
  PlaceFreshCard(0x0000ABCD);
  uint32_t serial = 0;
  ASSERT_EQ(ReaderGetGuid(serial), kReaderOk);
  EXPECT_EQ(serial, 0x0000ABCDu);
  Block data{};
  data.fill(0x42);
  EXPECT_EQ(ReaderWriteBlock(60, data.data(), serial), kReaderNotAuthenticated);
  const Key key = TransportKey();
  ASSERT_EQ(ReaderLoadKey(15, key.data()), kReaderOk);
  ASSERT_EQ(ReaderWriteBlock(60, data.data(), serial), kReaderOk);
  Block back{};
  ASSERT_EQ(ReaderReadBlock(60, back.data(), serial), kReaderOk);
  EXPECT_EQ(back, data);
  EXPECT_EQ(LoadCard().RawBlock(60), data);
}

TEST_F(VirtualReader, SerialOfAnotherCardFailsAndChangesNothing) {
  PlaceFreshCard(0xDEADBEEF);
  uint32_t serial = 0;
  ASSERT_EQ(ReaderGetGuid(serial), kReaderOk);
  const Key key = TransportKey();
  ASSERT_EQ(ReaderLoadKey(15, key.data()), kReaderOk);
  const std::string image = ImageBytes();
  // Flipping the lowest bit gives a serial that differs from the card's, e.g. 0xDEADBEEF becomes
  // 0xDEADBEEE. Each call with it must leave the image file and the read buffer's 0x77 fill
  // untouched.
  uint32_t other = serial ^ 1;
  Block data{};
  data.fill(0x42);
  Block back{};
  back.fill(0x77);
  const Key new_key{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ReaderWriteBlock(60, data.data(), other), kReaderWrongSerial);
  EXPECT_EQ(ReaderReadBlock(60, back.data(), other), kReaderWrongSerial);
  EXPECT_EQ(ReaderChangeKeyA(15, new_key.data(), other), kReaderWrongSerial);
  EXPECT_EQ(ImageBytes(), image);
  EXPECT_EQ(back[0], 0x77);
}

TEST_F(VirtualReader, FailedKeyLoadClosesTheSectorAcrossCalls) {
  PlaceFreshCard(1);
  uint32_t serial = 0;
  ASSERT_EQ(ReaderGetGuid(serial), kReaderOk);
  const Key key = TransportKey();
  const Key wrong{1, 2, 3, 4, 5, 6};
  ASSERT_EQ(ReaderLoadKey(15, key.data()), kReaderOk);
  // A failed key load on a sector that was open drops its authentication, so the next read is
  // refused.
  EXPECT_EQ(ReaderLoadKey(15, wrong.data()), kReaderAuthenticationFailed);
  Block back{};
  EXPECT_EQ(ReaderReadBlock(60, back.data(), serial), kReaderNotAuthenticated);
  // A new selection also ends the session.
  ASSERT_EQ(ReaderLoadKey(15, key.data()), kReaderOk);
  ASSERT_EQ(ReaderGetGuid(serial), kReaderOk);
  EXPECT_EQ(ReaderReadBlock(60, back.data(), serial), kReaderNotAuthenticated);
}

TEST_F(VirtualReader, ChangePassARewritesTheTrailer) {
  PlaceFreshCard(0x1A2B3C4D);
  uint32_t serial = 0;
  ASSERT_EQ(ReaderGetGuid(serial), kReaderOk);
  const Key key = TransportKey();
  const Key card_key = CardKeyOf(serial);
  // Changing key A needs an authenticated sector. Afterwards only sector 15's trailer carries the
  // card key, sector 14 keeps the transport key, and after a fresh selection only the new key
  // opens sector 15.
  EXPECT_EQ(ReaderChangeKeyA(15, card_key.data(), serial), kReaderNotAuthenticated);
  ASSERT_EQ(ReaderLoadKey(15, key.data()), kReaderOk);
  ASSERT_EQ(ReaderChangeKeyA(15, card_key.data(), serial), kReaderOk);
  EXPECT_EQ(LoadCard().KeyA(15), card_key);
  EXPECT_EQ(LoadCard().KeyA(14), key);
  ASSERT_EQ(ReaderGetGuid(serial), kReaderOk);
  EXPECT_EQ(ReaderLoadKey(15, key.data()), kReaderAuthenticationFailed);
  EXPECT_EQ(ReaderLoadKey(15, card_key.data()), kReaderOk);
}

TEST_F(VirtualReader, UnreadableImageIsAnErrorAndIsLeftAsItIs) {
  {
    std::ofstream out(image_path);
    out << "not a card";
  }
  uint32_t serial = 0;
  // Content that is no card image is reported as such, and the file is not rewritten.
  EXPECT_EQ(ReaderGetGuid(serial), kReaderNotACardImage);
  EXPECT_EQ(ImageBytes(), "not a card");
}

TEST_F(VirtualReader, BadArgumentsAreRefused) {
  PlaceFreshCard(1);
  uint32_t serial = 0;
  ASSERT_EQ(ReaderGetGuid(serial), kReaderOk);
  EXPECT_EQ(ReaderLoadKey(15, nullptr), kReaderBadArgument);
  // Sector 16 is refused as an address, while null key or block buffers are refused as bad
  // arguments.
  EXPECT_EQ(ReaderLoadKey(16, TransportKey().data()), kReaderBadAddress);
  EXPECT_EQ(ReaderWriteBlock(60, nullptr, serial), kReaderBadArgument);
  EXPECT_EQ(ReaderReadBlock(60, nullptr, serial), kReaderBadArgument);
}

}  // namespace
}  // namespace rivo::vcard
