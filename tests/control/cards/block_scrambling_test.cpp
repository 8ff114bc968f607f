/*
 * Tests ScrambleCardBlock and UnscrambleCardBlock on 16-byte card blocks. Golden vectors pin the
 * scrambled bytes. A second test shows that plain bytes 14 and 15 have no effect. Round trips over
 * thousands of blocks check that unscrambling gives back bytes 0 to 13 and never writes 14 or 15.
 * Single-byte damage must be refused with the output left as it was. SampleBlocks feeds the last
 * two tests from a fixed seed, so each run sees the same blocks.
 */
#include "control/cards/block_scrambling.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace rivo::cards {
namespace {

// Reads two hex digits per byte, as many bytes as the block holds, so the text needs at least 32
// digits; std::stoi throws on a pair that is not hex.
CardBlock FromHex(const std::string& hex) {
  CardBlock block{};
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
  return block;
}

// Blocks as every issued card stores them: a build with another mask table or
// other seeds cannot read them.
TEST(ScrambleCardBlock, GoldenVectorsPinMasksAndSeeds) {
  const struct {
    const char* plain;
    const char* scrambled;
  } golden[] = {
      {"0100007C0004D200162E000000010000", "3BC517F262DD1DF033CA71E806B4C1CD"},
      {"00000000000000000000000000000000", "3AC5178E62D94BF0259C71E806B3A93D"},
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "C53A16719D264A0FDA9B8E17F9B2AFBD"},
  };
  for (const auto& g : golden) {
    CardBlock scrambled{};
    ScrambleCardBlock(FromHex(g.plain), scrambled);
    EXPECT_EQ(scrambled, FromHex(g.scrambled)) << g.plain;
  }
}

// The two blocks differ only in bytes 14 and 15, yet they scramble alike, so those bytes cannot
// come back from unscrambling.
TEST(ScrambleCardBlock, IgnoresPlainBytes14And15) {
  CardBlock a = FromHex("0100007C0004D200162E000000010000");
  CardBlock b = a;
  b[14] = 0xAB;
  b[15] = 0xCD;
  CardBlock sa{};
  CardBlock sb{};
  ScrambleCardBlock(a, sa);
  ScrambleCardBlock(b, sb);
  EXPECT_EQ(sa, sb);
}

// Gives 5002 blocks: all zeros, all 0xFF, then 5000 random ones drawn from a fixed seed, so a
// failing block repeats from run to run.
std::vector<CardBlock> SampleBlocks() {
  std::vector<CardBlock> blocks;
  CardBlock zeros{};
  CardBlock ones{};
  ones.fill(0xFF);
  blocks.push_back(zeros);
  blocks.push_back(ones);
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 5000; ++n) {
    CardBlock block{};
    for (auto& b : block) b = static_cast<uint8_t>(byte(rng));
    blocks.push_back(block);
  }
  return blocks;
}

TEST(UnscrambleCardBlock, ReturnsThePlainBytesOfEveryScrambledBlock) {
  for (const CardBlock& plain : SampleBlocks()) {
    CardBlock scrambled{};
    ScrambleCardBlock(plain, scrambled);
    CardBlock back{};
    // Bytes 14 and 15 are preset so the test can tell whether unscrambling touches them.
    back[14] = 0x11;
    back[15] = 0x22;
    ASSERT_TRUE(UnscrambleCardBlock(scrambled, back));
    for (size_t i = 0; i < 14; ++i) ASSERT_EQ(back[i], plain[i]) << "byte " << i;
    EXPECT_EQ(back[14], 0x11);  // never written
    EXPECT_EQ(back[15], 0x22);
  }
}

// Each of the 16 bytes of 50 scrambled blocks is changed by adding 1, 0x80 or 0xFF (wrapping mod
// 256, so 0xFF acts as minus one). Each of those 2400 damaged blocks must be refused, and the
// output must still equal the sentinel fill.
TEST(UnscrambleCardBlock, AnyChangedByteLeavesThePlainBlockUntouched) {
  const auto blocks = SampleBlocks();
  CardBlock sentinel{};
  sentinel.fill(0x5E);
  for (size_t n = 0; n < 50; ++n) {
    CardBlock scrambled{};
    ScrambleCardBlock(blocks[n], scrambled);
    for (size_t i = 0; i < 16; ++i) {
      for (int delta : {1, 0x80, 0xFF}) {
        CardBlock damaged = scrambled;
        damaged[i] = static_cast<uint8_t>(damaged[i] + delta);
        CardBlock plain = sentinel;
        EXPECT_FALSE(UnscrambleCardBlock(damaged, plain)) << "block " << n << " byte " << i;
        EXPECT_EQ(plain, sentinel) << "block " << n << " byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace rivo::cards
