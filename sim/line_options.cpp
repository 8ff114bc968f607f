/*
 * Checks a LineOptions for what LineEngine relies on, returning the first problem found as one
 * line, or an empty string when there is none.
 */
#include "sim/line_options.h"

#include <algorithm>

namespace rivo::sim {

// The first failing check wins: machines {0, 0} report the range, not the duplicate.
std::string Validate(const LineOptions& o) {
  if (o.machines.empty()) return "the line needs at least one machine";
  for (int n : o.machines) {
    if (n < 1 || n > 255) return "machine number " + std::to_string(n) + " is outside 1-255";
  }
  // Sorting a copy puts duplicates side by side: {3, 1, 3} becomes {1, 3, 3}.
  std::vector<int> sorted = o.machines;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return "a machine number is given twice";
  // Charger, answer-delay and fault lists may name only machines on the line; repeats within the
  // charger list are not refused.
  for (int n : o.charger_machines) {
    if (std::find(o.machines.begin(), o.machines.end(), n) == o.machines.end()) {
      return "charger machine " + std::to_string(n) + " is not on the line";
    }
  }
  for (const auto& [n, delay] : o.machine_answer_delay) {
    if (std::find(o.machines.begin(), o.machines.end(), n) == o.machines.end()) {
      return "answer delay given for machine " + std::to_string(n) + ", which is not on the line";
    }
    if (delay.count() < 0) return "answer delay must not be negative";
  }
  for (const FaultRule& rule : o.faults) {
    for (int n : rule.machines) {
      if (std::find(o.machines.begin(), o.machines.end(), n) == o.machines.end()) {
        return "fault given for machine " + std::to_string(n) + ", which is not on the line";
      }
    }
  }
  if (o.records < 0 || o.records > 0xFFFF) return "records must be 0-65535";
  if (o.baud < 50 || o.baud > 4000000) return "baud must be 50-4000000";
  if (o.answer_delay.count() < 0 || o.late_by.count() < 0 || o.split_gap.count() < 0) {
    return "delays must not be negative";
  }
  // Traffic may be 0, which turns it off, but a frame timeout of 0 is refused.
  if (o.traffic.count() < 0) return "traffic interval must not be negative";
  if (o.frame_timeout.count() <= 0) return "frame timeout must be positive";
  if (o.clock_start && !IsValid(*o.clock_start)) return "clock start is not a valid date and time";
  return "";
}

}  // namespace rivo::sim
