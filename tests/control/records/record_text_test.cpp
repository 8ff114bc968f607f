// Record replies as the text the host shows and logs.
#include "control/records/record_text.h"

#include <gtest/gtest.h>

#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::records {
namespace {

// A 30-byte reply with the fields at their positions.
Bytes Record(uint16_t leading, uint32_t card, Bytes when, uint32_t amount, uint8_t record_byte, bool charger = false,
             uint8_t charger_byte = 0) {
  // The reply is built from zeros, and each field is then written big-endian at its offset. The
  // leading value goes in bytes 9-10. The card number takes bytes 12-14, so only its low 24 bits
  // survive. The six date bytes go in 15-20 and the record byte in 25. Bytes 11 and 26-29 stay
  // zero.
  Bytes r(30, 0);
  r[9] = static_cast<uint8_t>(leading >> 8);
  r[10] = static_cast<uint8_t>(leading);
  r[12] = static_cast<uint8_t>(card >> 16);
  r[13] = static_cast<uint8_t>(card >> 8);
  r[14] = static_cast<uint8_t>(card);
  // The date bytes are year within the century, month, day, hour, minute and second, as kWhen and
  // its expected text show.
  std::copy(when.begin(), when.end(), r.begin() + 15);
  if (charger) {
    // The charger layout gives byte 21 to its own field and widens the amount to three bytes,
    // 22-24.
    r[21] = charger_byte;
    r[22] = static_cast<uint8_t>(amount >> 16);
    r[23] = static_cast<uint8_t>(amount >> 8);
    r[24] = static_cast<uint8_t>(amount);
  } else {
    // The standard layout keeps only the low 16 bits of the amount. For example, 1234 = 0x04D2
    // puts 0x04 in byte 21 and 0xD2 in byte 22, which reads back as 12.34.
    r[21] = static_cast<uint8_t>(amount >> 8);
    r[22] = static_cast<uint8_t>(amount);
  }
  r[25] = record_byte;
  return r;
}

// These bytes read back as 2011-12-19 08:05:03: the year gains its century and each other part is
// zero-padded to two digits.
const Bytes kWhen{11, 12, 19, 8, 5, 3};

TEST(RecordText, WorkedRecord) {
  // The fields are leading, date, card padded to eight digits, amount in hundredths and the record
  // byte, joined by '|'.
  EXPECT_EQ(StandardRecordText(Record(3, 123456, kWhen, 1234, 1)), "3|2011-12-19 08:05:03|00123456|12.34|1");
}

TEST(RecordText, FieldsDecodeFromTheirBytes) {
  struct Case {
    Bytes bytes;  // placed at the field's position
    size_t at;
    std::string expected_field;
    int field;  // 0-based field index of the standard text
    // clang-format off
  } cases[] = {
      {{0x01, 0xE2, 0x40}, 12, "00123456", 2}, {{0x00, 0x00, 0x07}, 12, "00000007", 2},
      {{0x04, 0xD2}, 21, "12.34", 3},          {{0x00, 0x05}, 21, "0.05", 3},
      {{0x00, 0x00}, 21, "0.00", 3},           {{0x01, 0x05}, 9, "261", 0},
      {{0x00, 0x0C}, 9, "12", 0},              {{29, 1, 2, 3, 4, 5}, 15, "2029-01-02 03:04:05", 1},
      {{30, 1, 2, 3, 4, 5}, 15, "1930-01-02 03:04:05", 1}, {{0xFF}, 25, "255", 4},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Each case starts from an all-zero record, so only the bytes overwritten here can change the
    // field under test.
    Bytes r = Record(0, 0, kWhen, 0, 0);
    std::copy(c.bytes.begin(), c.bytes.end(), r.begin() + static_cast<long>(c.at));
    std::string text = StandardRecordText(r), field;
    // Splitting on '|' field+1 times leaves the wanted field in `field`. When no bar is left, the
    // rest becomes empty, so a missing field compares as "".
    for (int i = 0; i <= c.field; ++i) {
      const size_t bar = text.find('|');
      field = text.substr(0, bar);
      // The year cases show the century pivot: 29 becomes 2029, but 30 becomes 1930.
      text = bar == std::string::npos ? "" : text.substr(bar + 1);
    }
    EXPECT_EQ(field, c.expected_field) << "bytes at " << c.at;
  }
}

TEST(RecordText, ChargerLayout) {
  // 65536 = 0x010000 needs the third amount byte and reads as 655.36. The charger byte 7 sits as
  // its own field between card and amount.
  EXPECT_EQ(ChargerRecordText(Record(3, 123456, kWhen, 65536, 1, true, 7)),
            "3|2011-12-19 08:05:03|00123456|7|655.36|1");
  // 16777215 = 0xFFFFFF is the largest three-byte amount, 167772.15.
  EXPECT_EQ(ChargerRecordText(Record(0, 0, kWhen, 16777215, 0, true, 0)),
            "0|2011-12-19 08:05:03|00000000|0|167772.15|0");
}

// A date that names no real moment comes back as the raw numbers, unpadded and without a century,
// instead of being converted.
TEST(RecordText, ImpossibleDatesKeepTheirUnconvertedText) {
  struct {
    Bytes when;
    const char* text;
    // clang-format off
  } cases[] = {
      {{11, 0, 19, 8, 5, 3}, "11-0-19 8:5:3"},   // month 0
      {{11, 4, 31, 8, 5, 3}, "11-4-31 8:5:3"},   // 31 April
      {{11, 2, 29, 8, 5, 3}, "11-2-29 8:5:3"},   // 2011 is no leap year
      {{11, 12, 19, 24, 0, 0}, "11-12-19 24:0:0"},
      {{150, 1, 1, 0, 0, 0}, "150-1-1 0:0:0"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(RecordDateTime(Record(0, 0, c.when, 0, 0)), c.text);
  // 2012 is a leap year, so 29 February converts normally.
  EXPECT_EQ(RecordDateTime(Record(0, 0, {12, 2, 29, 0, 0, 0}, 0, 0)), "2012-02-29 00:00:00");
}

using RecordReads = testkit::ScriptedRivo;

TEST_F(RecordReads, CountAndRecordsAreDeliveredOnlyOnSuccess) {
  // The count reply is 22 bytes, with the count big-endian in bytes 9-10: 0x012C = 300.
  Bytes count(22, 0);
  count[9] = 0x01;
  count[10] = 0x2C;
  AnswerWith({count});
  // Starting from a string shows that the call replaces the Variant with a double.
  Variant n = std::string("unchanged");
  ASSERT_EQ(rivo.GetRecordCount(kPort, 1, n), 0);
  ASSERT_TRUE(std::holds_alternative<double>(n));
  EXPECT_EQ(std::get<double>(n), 300.0);

  AnswerWith({Record(3, 123456, kWhen, 1234, 1)});
  std::string text = "before";
  ASSERT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), 0);
  EXPECT_EQ(text, "3|2011-12-19 08:05:03|00123456|12.34|1");

  // A 29-byte reply is one byte short of a record, so the call answers -1 and the caller's text is
  // left alone.
  AnswerWith({Bytes(29, 0)});
  text = "before";
  EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), -1);
  EXPECT_EQ(text, "before");
}

TEST_F(RecordReads, GetCurRecordOutcomes) {
  std::string text = "before";
  AnswerWith({});
  EXPECT_EQ(rivo.GetCurRecord(kPort, 1, text), -1) << "nothing waiting is not success";
  EXPECT_EQ(text, "before");
  // The virtual clock starts at 1000 s. One wait of about half a second is allowed, with 0.11 s of
  // slack.
  EXPECT_NEAR(time.clock.Now() - 1000.0, 0.5, 0.11) << "one half-second look, Delaytime unused";

  // A 12-byte reply makes the call answer 12, not 0, and nothing is decoded into text.
  AnswerWith({Bytes(12, 1)});
  EXPECT_EQ(rivo.GetCurRecord(kPort, 1, text), 12);
  EXPECT_EQ(text, "before");

  AnswerWith({Record(9, 7, kWhen, 5, 0)});
  EXPECT_EQ(rivo.GetCurRecord(kPort, 1, text), 0);
  EXPECT_EQ(text, "9|2011-12-19 08:05:03|00000007|0.05|0");

  // A failing status query surfaces as -1 and leaves the text unchanged.
  port.fail_status_errno = EIO;
  text = "before";
  EXPECT_EQ(rivo.GetCurRecord(kPort, 1, text), -1);
  EXPECT_EQ(text, "before");
  port.fail_status_errno = 0;
}

}  // namespace
}  // namespace rivo::records
