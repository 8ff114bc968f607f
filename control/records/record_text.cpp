/*
 * Turns a 30-byte record reply into the host's one-line text: the two public builders join fields
 * read at fixed offsets with "|", and RecordDateTime checks the six date bytes with IsRealDateTime
 * before formatting them. Single bytes are read through At, which gives 0 past the end of a short
 * reply. RecordKey drops the last field so that two reads of one record compare equal.
 */
#include "control/records/record_text.h"

#include <cstdio>

#include "control/protocol/field_encoding.h"

namespace rivo::records {

using protocol::ReadBigEndian;

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

uint8_t At(const Bytes& r, size_t i) { return i < r.size() ? r[i] : 0; }

std::string Join(std::initializer_list<std::string> fields) {
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += '|';
    out += f;
  }
  return out;
}

std::string CardText(const Bytes& r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08u", ReadBigEndian(r, 12, 3));
  return buf;
}

}  // namespace

std::string Hundredths(uint64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu.%02u", static_cast<unsigned long long>(value / 100),
                static_cast<unsigned>(value % 100));
  return buf;
}

bool IsRealDateTime(int year, int month, int day, int hour, int minute, int second) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // February has 29 days only in a leap year: 2012-02-29 passes, 2011-02-29 fails.
  if (day > (month == 2 && IsLeapYear(year) ? 29 : days[month - 1])) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

std::string RecordDateTime(const Bytes& r) {
  const int yy = At(r, 15), month = At(r, 16), day = At(r, 17);
  const int hour = At(r, 18), minute = At(r, 19), second = At(r, 20);
  char buf[64];
  // The pivot is 30: yy 11 gives 2011, yy 95 gives 1995.
  const int year = yy < 30 ? 2000 + yy : 1900 + yy;
  const bool valid = yy <= 99 && IsRealDateTime(year, month, day, hour, minute, second);
  // A yy above 99 or an impossible date keeps the raw numbers unpadded, e.g. yy 11, month 2, day
  // 30 at 8:05:03 gives "11-2-30 8:5:3".
  if (!valid) {
    std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%d:%d", yy, month, day, hour, minute, second);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  }
  return buf;
}

std::string StandardRecordText(const Bytes& r) {
  return Join({std::to_string(ReadBigEndian(r, 9, 2)), RecordDateTime(r), CardText(r),
               Hundredths(ReadBigEndian(r, 21, 2)), std::to_string(At(r, 25))});
}

std::string ChargerRecordText(const Bytes& r) {
  return Join({std::to_string(ReadBigEndian(r, 9, 2)), RecordDateTime(r), CardText(r), std::to_string(At(r, 21)),
               Hundredths(ReadBigEndian(r, 22, 3)), std::to_string(At(r, 25))});
}

// Without any '|', rfind gives npos and the whole text is the key.
std::string RecordKey(const std::string& text) { return text.substr(0, text.rfind('|')); }

}  // namespace rivo::records
