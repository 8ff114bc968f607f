// Frames built by the simulator against frames worked out by hand.
#include "sim/frame.h"

#include <gtest/gtest.h>

#include "sim/frame_log.h"

namespace rivo::sim {
namespace {

// expected is ToHexText's form: upper-case byte pairs separated by single spaces.
struct BuiltFrame {
  uint8_t machine;
  uint8_t code;
  std::vector<uint8_t> data;
  std::string expected;
};

class FrameBuildTest : public ::testing::TestWithParam<BuiltFrame> {};

TEST_P(FrameBuildTest, MatchesTheHandWorkedBytes) {
  const BuiltFrame& c = GetParam();
  EXPECT_EQ(ToHexText(BuildFrame(c.machine, c.code, c.data)), c.expected);
}

// The XOR byte is the XOR of the data; the sum byte is the data sum mod 256 plus the XOR byte. For
// 01 2C: XOR 2D, data sum 2D, sum byte 2D+2D = 5A. No data gives 00 00.
INSTANTIATE_TEST_SUITE_P(
    Worked, FrameBuildTest,
    ::testing::Values(
        BuiltFrame{11, 0x35, {}, "96 34 55 88 0B FF 35 00 00 00 83"},
        BuiltFrame{11, 0x56, {0x01, 0x2C}, "96 34 55 88 0B FF 56 02 01 2C 2D 5A 83"},
        BuiltFrame{1, 0x38, {0xEE, 0x34, 0x56}, "96 34 55 88 01 FF 38 03 EE 34 56 8C 04 83"},
        BuiltFrame{1, 0x51, {0x01, 0x1A, 0x2B, 0x3C, 0x4D}, "96 34 55 88 01 FF 51 05 01 1A 2B 3C 4D 41 10 83"},
        BuiltFrame{1, 0x4A, {0x00, 0x01, 0x2C, 0xFE, 0xD3}, "96 34 55 88 01 FF 4A 05 00 01 2C FE D3 00 FE 83"},
        // The sum wraps before the XOR byte is added.
        BuiltFrame{1, 0x53, {0xEE, 0x01, 0xFE}, "96 34 55 88 01 FF 53 03 EE 01 FE 11 FE 83"},
        BuiltFrame{0, 0xE0, {0x00, 0x02}, "96 34 55 88 00 FF E0 02 00 02 02 04 83"}));

// XOR 00^0C = 0C; sum 00+0C = 0C, then plus the XOR byte 0C gives 18.
TEST(CheckBytes, DataZeroTwelveGivesTwelveAndTwentyFour) {
  const std::vector<uint8_t> data{0x00, 0x0C};
  const CheckBytes check = ComputeCheckBytes(data);
  EXPECT_EQ(check.xor_byte, 0x0C);
  EXPECT_EQ(check.sum_byte, 0x18);
}

}  // namespace
}  // namespace rivo::sim
