// How a simulated line is set up. Every field has a usable default: one machine,
// number 1, newer generation, no records, 9600 baud, paced, no faults.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/civil_time.h"
#include "sim/command_table.h"
#include "sim/faults.h"

namespace rivo::sim {

struct LineOptions {
  std::vector<int> machines{1};  // numbers 1-255
  Generation generation = Generation::kNew;
  int records = 0;                    // generated per machine at start, 0-65535
  std::vector<int> charger_machines;  // machines whose records use the charger layout

  int baud = 9600;                                                // output is paced at baud / 10 bytes a second
  bool pacing = true;                                             // false: replies go out as fast as the pty takes them
  std::chrono::milliseconds answer_delay{3};                      // every machine's, unless below
  std::map<int, std::chrono::milliseconds> machine_answer_delay;  // per machine
  std::chrono::milliseconds traffic{0};  // a new record somewhere on the line this often; 0 off

  uint64_t seed = 1;  // records, traffic and faults all follow it
  std::vector<FaultRule> faults;
  std::chrono::milliseconds late_by{1500};   // extra delay of a late reply
  std::chrono::milliseconds split_gap{150};  // pause between the pieces of a split reply
  // A partial frame is given up when the line stays quiet this long in its middle.
  std::chrono::milliseconds frame_timeout{200};

  std::optional<CivilTime> clock_start;  // the machines' clocks at start; default host local time
  std::string log_file;                  // JSON lines of the frame log; empty: none
  std::size_t log_memory_limit = 0;      // entries kept in memory (oldest go first); 0: all
  std::string link;                      // symlink to the pty's slave; empty: none
};

// "" when the options make a line, else what is wrong with them, in one line.
std::string Validate(const LineOptions& options);

}  // namespace rivo::sim
