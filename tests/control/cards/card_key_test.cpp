/*
 * Tests how a six-byte card key is derived from a card serial. SerialText writes the 32-bit serial
 * as eight upper-case hex digits, and DeriveCardKey takes that text back and fills the key. It
 * returns false and leaves the key as it was when the text is not exactly eight hex digits. Golden
 * keys pin the result. The other tests check that case does not matter, that key byte 2 does not
 * depend on the lowest serial byte, and what LowByte accepts.
 */
#include "control/cards/card_key.h"

#include <gtest/gtest.h>

#include <set>

namespace rivo::cards {
namespace {

// Writes two upper-case digits per byte, high nibble first, so a six-byte key gives the 12
// characters of the golden strings.
std::string KeyHex(const CardKey& key) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : key) {
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

// Keys of cards already issued: a build that derives anything else locks them out.
// Together the serials take every branch of every key byte.
struct Golden {
  uint32_t serial;
  const char* key;
};
constexpr Golden kGolden[] = {
    {0x0000ABCD, "A001CC776DD6"}, {0xDEADBEEF, "7C424355F9EF"}, {0x1A2B3C4D, "3A328AF786FB"},
    {0xFFFFFFFF, "4DFA10A508BD"}, {0x00000000, "6D00BEA8D3C5"}, {0x80030400, "3380E2A85B11"},
};

TEST(DeriveCardKey, GoldenVectorsPinTheDerivation) {
  for (const Golden& g : kGolden) {
    CardKey key{};
    ASSERT_TRUE(DeriveCardKey(SerialText(g.serial), key)) << SerialText(g.serial);
    EXPECT_EQ(KeyHex(key), g.key) << SerialText(g.serial);
  }
}

TEST(DeriveCardKey, LowerCaseSerialTextGivesTheSameKey) {
  CardKey upper{};
  CardKey lower{};
  ASSERT_TRUE(DeriveCardKey("DEADBEEF", upper));
  ASSERT_TRUE(DeriveCardKey("deadbeef", lower));
  EXPECT_EQ(upper, lower);
}

// For each high part, all 256 last bytes are tried. Key byte 2 must equal that of the serial
// ending in 00, while more than 128 of the 256 whole keys must differ.
TEST(DeriveCardKey, SerialsDifferingOnlyInTheLastByteShareK2AndNotTheRest) {
  for (uint32_t high : {0x00000000u, 0x1A2B3C00u, 0xDEADBE00u, 0x7F00FF00u}) {
    CardKey first{};
    ASSERT_TRUE(DeriveCardKey(SerialText(high), first));
    std::set<std::string> distinct;
    for (uint32_t g3 = 0; g3 < 256; ++g3) {
      CardKey key{};
      ASSERT_TRUE(DeriveCardKey(SerialText(high | g3), key));
      EXPECT_EQ(key[2], first[2]) << SerialText(high | g3);
      distinct.insert(KeyHex(key));
    }
    // The last byte still matters to the key as a whole.
    EXPECT_GT(distinct.size(), 128u) << SerialText(high);
  }
}

TEST(DeriveCardKey, TextThatIsNotEightHexDigitsLeavesTheKeyUntouched) {
  // The texts are empty, four digits, seven digits, nine digits, a non-hex digit, and a leading
  // sign; the key is preset to 1..6 so any write shows.
  for (const char* text : {"", "ABCD", "0000ABC", "0000ABCDE", "0000ABCG", "-000ABCD"}) {
    CardKey key{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(DeriveCardKey(text, key)) << '"' << text << '"';
    EXPECT_EQ(key, (CardKey{1, 2, 3, 4, 5, 6})) << '"' << text << '"';
  }
}

TEST(SerialText, PadsToEightUpperCaseDigits) {
  EXPECT_EQ(SerialText(0x0000ABCD), "0000ABCD");
  EXPECT_EQ(SerialText(0), "00000000");
  EXPECT_EQ(SerialText(0xDEADBEEF), "DEADBEEF");
}

// Non-negative values keep their value mod 256, so 0x1B3 gives 0xB3; a negative value gives an
// empty optional.
TEST(LowByte, TakesTheLowEightBitsAndRefusesNegatives) {
  EXPECT_EQ(LowByte(0), 0);
  EXPECT_EQ(LowByte(255), 255);
  EXPECT_EQ(LowByte(256), 0);
  EXPECT_EQ(LowByte(0x1B3), 0xB3);
  EXPECT_EQ(LowByte(0x7FFFFFFF), 0xFF);
  EXPECT_FALSE(LowByte(-1).has_value());
}

}  // namespace
}  // namespace rivo::cards
