#include "control/cards/card_money.h"

#include <gtest/gtest.h>

namespace rivo::cards {
namespace {

struct MoneyCase {
  const char* text;
  MoneyStatus status;
  int32_t hundredths;
};

class ParseCardMoneyTest : public testing::TestWithParam<MoneyCase> {};

TEST_P(ParseCardMoneyTest, ReadsExactDecimalsRoundingHalvesToEven) {
  const MoneyCase& c = GetParam();
  const MoneyValue value = ParseCardMoney(c.text);
  EXPECT_EQ(value.status, c.status) << '"' << c.text << '"';
  if (c.status == MoneyStatus::kOk) {
    EXPECT_EQ(value.hundredths, c.hundredths) << '"' << c.text << '"';
  }
}

constexpr MoneyStatus kOk = MoneyStatus::kOk;
constexpr MoneyStatus kNaN = MoneyStatus::kNotANumber;
constexpr MoneyStatus kRange = MoneyStatus::kOutOfRange;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCardMoneyTest,
    testing::Values(
        // Halves go to the even neighbour, decided on the exact digits: in binary
        // 0.125 and 0.375 are exact, 1.005 and 2.675 are not.
        MoneyCase{"0.125", kOk, 12}, MoneyCase{"0.375", kOk, 38}, MoneyCase{"0.135", kOk, 14},
        MoneyCase{"1.005", kOk, 100}, MoneyCase{"2.675", kOk, 268}, MoneyCase{"0.1250001", kOk, 13},
        MoneyCase{"0.1249999", kOk, 12}, MoneyCase{"0.126", kOk, 13}, MoneyCase{"0.004", kOk, 0},
        MoneyCase{"12.34", kOk, 1234}, MoneyCase{"12.5", kOk, 1250}, MoneyCase{"10", kOk, 1000},
        MoneyCase{"0.05", kOk, 5}, MoneyCase{".5", kOk, 50}, MoneyCase{"5.", kOk, 500}, MoneyCase{"+3", kOk, 300},
        MoneyCase{"0", kOk, 0}, MoneyCase{"-0", kOk, 0}, MoneyCase{"000012.30", kOk, 1230},
        MoneyCase{"167772.15", kOk, 16777215}, MoneyCase{"167772.154", kOk, 16777215},
        MoneyCase{"167772.16", kRange, 0}, MoneyCase{"167772.155", kRange, 0}, MoneyCase{"-0.01", kRange, 0},
        MoneyCase{"-5", kRange, 0}, MoneyCase{"99999999999999999999", kRange, 0}, MoneyCase{"abc", kNaN, 0},
        MoneyCase{"", kNaN, 0}, MoneyCase{".", kNaN, 0}, MoneyCase{"-", kNaN, 0}, MoneyCase{"1.2.3", kNaN, 0},
        MoneyCase{"12,34", kNaN, 0},
        // Blanks around the number are taken, as the system's number format takes
        // them; blanks inside it are not.
        MoneyCase{" 12", kOk, 1200}, MoneyCase{"12 ", kOk, 1200}, MoneyCase{" 7.1 ", kOk, 710},
        MoneyCase{"\t0.125\t", kOk, 12}, MoneyCase{"  +3  ", kOk, 300}, MoneyCase{" 167772.16 ", kRange, 0},
        MoneyCase{"7 .1", kNaN, 0}, MoneyCase{"- 1", kNaN, 0}, MoneyCase{"1 2", kNaN, 0}, MoneyCase{"   ", kNaN, 0},
        MoneyCase{"1e3", kNaN, 0}, MoneyCase{"0x10", kNaN, 0}, MoneyCase{"+-1", kNaN, 0}, MoneyCase{"nan", kNaN, 0},
        MoneyCase{"inf", kNaN, 0}));

TEST(FormatCardMoney, ShortestDecimalText) {
  const struct {
    int64_t hundredths;
    const char* text;
  } cases[] = {{1250, "12.5"},          {1000, "10"}, {5, "0.05"},   {1234, "12.34"}, {0, "0"}, {10, "0.1"},
               {16777215, "167772.15"}, {100, "1"},   {-250, "-2.5"}};
  for (const auto& c : cases) EXPECT_EQ(FormatCardMoney(c.hundredths), c.text) << c.hundredths;
}

TEST(FormatCardMoney, ReadsBackAsTheSameAmount) {
  for (int32_t h = 0; h <= 0xFFFFFF; h += 997) {
    const MoneyValue back = ParseCardMoney(FormatCardMoney(h));
    ASSERT_EQ(back.status, MoneyStatus::kOk) << h;
    ASSERT_EQ(back.hundredths, h);
  }
}

}  // namespace
}  // namespace rivo::cards
