// A consumption record as a machine stores it, and its place in a 30-byte reply.
//
//   reply index  standard layout              charger layout
//   9, 10        serial (the leading number)  serial
//   12, 13, 14   card number, 24-bit          card number
//   15 .. 20     yy mm dd hh mi ss            yy mm dd hh mi ss
//   21, 22       amount in hundredths, 16-bit 21: charger byte; 22, 23, 24: amount, 24-bit
//   25           upload flag                  upload flag
// Every other data position is 0. Multi-byte numbers are high byte first.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "sim/civil_time.h"

namespace rivo::sim {

enum class RecordLayout { kStandard, kCharger };

struct Record {
  uint16_t serial = 0;  // numbered by the machine, 1 upward, kept when others are deleted
  uint32_t card = 0;    // 24-bit card number
  CivilTime time;       // by the machine's clock when the card was used
  uint32_t amount = 0;  // hundredths; at most 65535 in the standard layout
  uint8_t charger = 0;  // charger layout: the charger's own byte (its outlet)
  uint8_t flag = 0;     // 0 until the record has been read out once, then 1
  bool operator==(const Record&) const = default;
};

// The 19 data bytes (reply indices 8 to 26) of a record reply.
std::vector<uint8_t> RecordReplyData(const Record& record, RecordLayout layout);

// A plausible record: one of a few dozen cards, an amount that fits the layout.
Record MakeRecord(uint16_t serial, const CivilTime& time, RecordLayout layout, std::mt19937_64& rng);

// `count` records with serials 1..count, a few minutes to a few hours apart, the last one
// shortly before `until`.
std::vector<Record> GenerateRecords(int count, const CivilTime& until, RecordLayout layout, std::mt19937_64& rng);

}  // namespace rivo::sim
