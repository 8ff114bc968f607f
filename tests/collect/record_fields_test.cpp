// Fields come from the record text as the control wrote it: amounts as exact whole
// hundredths, the date marked when it is not a real one, anything else refused.
#include <gtest/gtest.h>

#include "collect/record_fields.h"

namespace rivo::testkit {
namespace {

using collect::Layout;

TEST(RecordFields, DecodedFromTheControlsText) {
  struct Case {
    const char* text;
    Layout layout;
    int64_t leading, card, amount;
    int charger;  // -1: none
    int byte;
    bool date_valid;
  } cases[] = {
      {"3|2011-12-19 08:05:03|00123456|12.34|1", Layout::kStandard, 3, 123456, 1234, -1, 1, true},
      {"261|2029-01-01 00:00:00|00000007|0.05|0", Layout::kStandard, 261, 7, 5, -1, 0, true},
      {"12|1930-02-28 23:59:59|00000000|655.35|255", Layout::kStandard, 12, 0, 65535, -1, 255, true},
      {"1|2026-12-12 10:00:00|16777215|9|167772.15|0", Layout::kCharger, 1, 16777215, 16777215, 9, 0, true},
      {"65535|11-13-40 25:0:0|00000001|0.00|0", Layout::kStandard, 65535, 1, 0, -1, 0, false},
      {"4|0-0-0 0:0:0|00000002|0.10|1", Layout::kStandard, 4, 2, 10, -1, 1, false},
  };
  for (const auto& c : cases) {
    const auto f = collect::DecodeRecord(c.text, c.layout);
    ASSERT_TRUE(f) << c.text;
    EXPECT_EQ(f->leading, c.leading) << c.text;
    EXPECT_EQ(f->card, c.card) << c.text;
    EXPECT_EQ(f->amount, c.amount) << c.text;
    EXPECT_EQ(f->charger.value_or(-1), c.charger) << c.text;
    EXPECT_EQ(f->record_byte, c.byte) << c.text;
    EXPECT_EQ(f->date_valid, c.date_valid) << c.text;
    // Written back, the amount is the text's own.
    const std::string text = c.text;
    const std::size_t end = text.rfind('|'), begin = text.rfind('|', end - 1) + 1;
    EXPECT_EQ(collect::AmountText(f->amount), text.substr(begin, end - begin)) << c.text;
  }
}

TEST(RecordFields, AnythingElseIsNotARecord) {
  // clang-format off
  const std::pair<const char*, Layout> cases[] = {
      {"", Layout::kStandard},
      {"3|2011-12-19 08:05:03|00123456|12.34", Layout::kStandard},        // a field short
      {"3|2011-12-19 08:05:03|00123456|12.34|1", Layout::kCharger},       // the other layout
      {"3|2011-12-19 08:05:03|00123456|5|12.34|1", Layout::kStandard},
      {"3|2011-12-19 08:05:03|00123456|12.3|1", Layout::kStandard},       // one decimal
      {"3|2011-12-19 08:05:03|00123456|-1.00|1", Layout::kStandard},
      {"3|2011-12-19 08:05:03|0012345|12.34|1", Layout::kStandard},       // card not 8 digits
      {"3|2011-12-19 08:05:03|00123456|12.34|256", Layout::kStandard},
      {"x|2011-12-19 08:05:03|00123456|12.34|1", Layout::kStandard},
      {"3||00123456|12.34|1", Layout::kStandard},
  };
  // clang-format on
  for (const auto& [text, layout] : cases) EXPECT_FALSE(collect::DecodeRecord(text, layout)) << text;
}

TEST(RecordFields, TheKeyLeavesOutOnlyTheReadOutFlag) {
  EXPECT_EQ(collect::RecordKey("3|2011-12-19 08:05:03|00123456|12.34|1"), "3|2011-12-19 08:05:03|00123456|12.34");
  EXPECT_EQ(collect::RecordKey("3|2011-12-19 08:05:03|00123456|12.34|0"),
            collect::RecordKey("3|2011-12-19 08:05:03|00123456|12.34|1"));
  EXPECT_NE(collect::RecordKey("1|2011-12-19 08:05:03|00123456|7|12.34|0"),
            collect::RecordKey("1|2011-12-19 08:05:03|00123456|8|12.34|0"));
}

}  // namespace
}  // namespace rivo::testkit
