// A simulated machine's record as the control's text should show it, written from
// the machine's own record (independently of the control's decoder): the oracle of
// every test that reads records off the simulated line.
#pragma once

#include <cstdio>
#include <string>

#include "sim/record.h"

namespace rivo::testkit {

inline std::string ExpectedRecordText(const sim::Record& r, bool charger, int flag) {
  char when[64], card[16], amount[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", r.time.year, r.time.month, r.time.day, r.time.hour,
                r.time.minute, r.time.second);
  std::snprintf(card, sizeof card, "%08u", r.card);
  std::snprintf(amount, sizeof amount, "%u.%02u", r.amount / 100, r.amount % 100);
  std::string text = std::to_string(r.serial) + "|" + when + "|" + card + "|";
  if (charger) text += std::to_string(r.charger) + "|";
  return text + amount + "|" + std::to_string(flag);
}

inline std::string ExpectedRecordText(const sim::Record& r, bool charger) {
  return ExpectedRecordText(r, charger, r.flag);
}

}  // namespace rivo::testkit
