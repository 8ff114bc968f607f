// What one simulated water controller keeps. Tests read it through Line::Machine().
#pragma once

#include <cstdint>
#include <vector>

#include "sim/civil_time.h"
#include "sim/command_table.h"
#include "sim/record.h"

namespace rivo::sim {

// The values a factory reset restores. Every writing command changes one of them.
struct MachineSettings {
  uint8_t customer = 1;   // customer number (not writable over the line)
  uint8_t sector = 15;    // card sector the machine works with (not writable)
  uint8_t work_mode = 1;  // SetMachineWorkMode: 1 plain timing .. 5 without card
  uint8_t rate_a = 10;    // SetLevelMoney
  uint8_t rate_b = 20;
  uint8_t rate_c = 30;
  uint8_t interval = 10;             // setCostIn: charging interval in seconds
  uint8_t infrared_mode = 1;         // SetInfrared
  uint8_t infrared_no_card = 0;      // SetInfraredNoCard
  uint16_t infrared_distance = 200;  // SetInfraredDistance (clamped to infrared_max)
  uint16_t infrared_max = 1000;
  uint8_t display_mode = 1;     // SetOneDisplay, SetDisplay: 1 time, 2 number, 3 saving, 4 user
  uint8_t spare_show = 1;       // SetSpareShow: 1 balance, 2 remaining time
  uint16_t limit_time = 600;    // limit time (not writable over the line)
  uint16_t pulse_value = 100;   // SetPulseValue
  uint8_t flowmeter_check = 1;  // SetChkFlowmeter: 0 off, else on
  uint8_t charging_mode = 0;    // SetConsumerType: 0 pause first, else charge first
  uint16_t max_topup = 50000;   // SetMaxaddMoney
  uint16_t day_max = 10000;     // SetDayMaxmoney
  uint8_t user_list_mode = 1;   // setUsersModal: 1 blacklist, 2 whitelist
  uint16_t open_test_time = 0;  // SetOpenTest: the last water-release test asked for
  bool operator==(const MachineSettings&) const = default;
};

struct MachineState {
  int number = 1;  // answers to this address only
  Generation generation = Generation::kNew;
  RecordLayout layout = RecordLayout::kStandard;
  MachineSettings settings;
  std::vector<uint32_t> lost_cards;  // DownUsers adds, DelOneLoseCard removes, in arrival order
  std::vector<Record> records;       // position 1 is records[0]
  uint16_t next_serial = 1;
  int64_t clock_at_start = 0;   // the machine's clock (ToSeconds) when the line started
  int week = 0;                 // weekday byte of the last SetTime, 0 before any
  unsigned restarts = 0;        // reStart received
  unsigned factory_resets = 0;  // RevertFactroy received
  unsigned flash_erases = 0;    // ErasyFlash received

  CivilTime ClockAt(int64_t line_seconds) const { return FromSeconds(clock_at_start + line_seconds); }
};

}  // namespace rivo::sim
