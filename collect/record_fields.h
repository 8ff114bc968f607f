// The fields of a record text, as the control wrote it:
//
//   standard: leading|yyyy-mm-dd hh:mm:ss|card|amount|record byte
//   charger:  leading|yyyy-mm-dd hh:mm:ss|card|charger byte|amount|record byte
//
// The amount is kept as whole hundredths ("12.34" is 1234), never as a binary
// fraction. A date and time that the machine's bytes could not make into a real one
// comes unconverted ("11-13-40 25:0:0"); it is kept as it came and marked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "collect/site.h"
#include "control/records/record_text.h"

namespace rivo::collect {

struct RecordFields {
  int64_t leading = 0;
  std::string date_time;    // as in the text
  bool date_valid = false;  // the control could write it as yyyy-mm-dd hh:mm:ss
  int64_t card = 0;
  int64_t amount = 0;          // hundredths
  std::optional<int> charger;  // charger layout only
  int record_byte = 0;
};

// Nothing when `text` is not a record text of `layout`.
std::optional<RecordFields> DecodeRecord(const std::string& text, Layout layout);

// What identifies a record whatever its last field says: the text without its
// record byte, which is the machine's read-out flag and changes when the record is read.
using records::RecordKey;

// Hundredths (never negative: an amount or a sum of amounts) as the control writes
// them, "0.00": 1234 -> "12.34".
std::string AmountText(int64_t hundredths);

// Whether `text` has the shape of a converted date and time: "yyyy-mm-dd hh:mm:ss",
// digits where digits belong.
bool IsDateTimeText(const std::string& text);

}  // namespace rivo::collect
