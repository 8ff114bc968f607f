/*
 * Converts between civil date-times and a count of seconds since 1970-01-01. The std::chrono
 * calendar types handle the day arithmetic and plain arithmetic handles the time of day. For valid
 * times, ToSeconds and FromSeconds undo each other.
 */
#include "sim/civil_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace rivo::sim {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

bool IsValid(const CivilTime& t) {
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
  // The explicit month and day ranges come before ymd.ok() in the chain. ok() then rejects days a
  // month lacks, such as February 29 outside leap years, and a second of 60 is refused.
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && ymd.ok() && t.hour >= 0 && t.hour < 24 &&
         t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

int64_t ToSeconds(const CivilTime& t) {
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
  const int64_t days = sys_days{ymd}.time_since_epoch().count();
  // Expects a valid time: 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401.
  return days * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime FromSeconds(int64_t seconds) {
  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  // Division truncates toward zero, so negative values are floored here: -1 gives days -1 and rest
  // 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  CivilTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

int Weekday(const CivilTime& t) {
  const std::chrono::weekday wd{
      sys_days{year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}}}};
  return static_cast<int>(wd.iso_encoding());
}

// 29 gives 2029 and 30 gives 1930; values outside 0-99 are not checked.
int FullYear(int two_digit_year) { return two_digit_year < 30 ? 2000 + two_digit_year : 1900 + two_digit_year; }

CivilTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string ToText(const CivilTime& t) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

}  // namespace rivo::sim
