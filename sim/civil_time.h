// Wall-clock date and time as a machine's clock keeps it: no time zone, whole seconds.
// The machines store years as two digits; 00-29 read as 2000-2029, 30-99 as 1930-1999.
#pragma once

#include <cstdint>
#include <string>

namespace rivo::sim {

struct CivilTime {
  int year = 2000;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

bool IsValid(const CivilTime& time);
int64_t ToSeconds(const CivilTime& time);  // seconds since 1970-01-01 00:00:00
CivilTime FromSeconds(int64_t seconds);
int Weekday(const CivilTime& time);         // Monday 1 .. Sunday 7
int FullYear(int two_digit_year);           // 0-99 -> 1930-2029
CivilTime LocalNow();                       // the host's local time
std::string ToText(const CivilTime& time);  // "2011-12-19 08:05:03"

}  // namespace rivo::sim
