// A consumption record as the host sees it: one line of "|"-separated fields.
//
//   standard: leading | yyyy-mm-dd hh:mm:ss | card (8 digits) | amount "0.00" | record byte
//   charger:  leading | yyyy-mm-dd hh:mm:ss | card | charger byte | amount "0.00" | record byte
//
// decoded from the 30-byte reply: leading number at 9-10, card number at 12-14, the
// date and time at 15-20 (two-digit year: below 30 is 20yy, else 19yy), the amount in
// hundredths at 21-22 (charger: charger byte at 21, a 24-bit amount at 22-24) and
// the record byte at 25. Example: 3|2011-12-19 08:05:03|00123456|12.34|1
#pragma once

#include <string>

#include "control/variant.h"

namespace rivo::records {

std::string StandardRecordText(const Bytes& reply);
std::string ChargerRecordText(const Bytes& reply);

// "yyyy-mm-dd hh:mm:ss" from the six bytes at 15-20. Bytes that do not form a valid
// date and time keep their unconverted text "Y-M-D h:m:s" rather than inventing a date.
std::string RecordDateTime(const Bytes& reply);

// Whether the six numbers are a day of the calendar (leap years counted) and a time of day.
bool IsRealDateTime(int year, int month, int day, int hour, int minute, int second);

// Hundredths as "0.00": 1234 -> "12.34", 5 -> "0.05".
std::string Hundredths(uint64_t value);

// What identifies a record: its text without the last field, the record byte (the
// machine's read-out flag, which reading it changes).
std::string RecordKey(const std::string& text);

}  // namespace rivo::records
