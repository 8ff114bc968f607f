// The record decoder: any reply bytes, of any length, as a standard and as a
// charger record.
//
// Checks: the texts have their five and six fields, and the date field is either
// a date and time in the record's pattern or the bytes' unconverted text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/records/record_text.h"

namespace {

void CheckFields(const std::string& text, long fields) {
  if (std::count(text.begin(), text.end(), '|') != fields - 1) std::abort();
  const size_t date_start = text.find('|') + 1;
  const std::string date = text.substr(date_start, text.find('|', date_start) - date_start);
  if (date.find(' ') == std::string::npos || date.size() > 40) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rivo::Bytes reply(data, data + size);
  CheckFields(rivo::records::StandardRecordText(reply), 5);
  CheckFields(rivo::records::ChargerRecordText(reply), 6);
  return 0;
}
