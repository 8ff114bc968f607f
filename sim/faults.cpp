/*
 * Turns fault rule text into FaultRule values and folds a list of rules into the FaultSet for one
 * machine. ParseFaultRule splits off an optional machine list before the colon, looks up the kind
 * before '=', and checks the value's range. ResolveFaults applies the line-wide rules and then
 * those naming the machine, each through FaultSet::Apply, so a later rule of a kind overwrites an
 * earlier one.
 */
#include "sim/faults.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "sim/machine_list.h"

namespace rivo::sim {
namespace {

struct KindName {
  std::string_view name;
  FaultKind kind;
};

// Names match exactly and case-sensitively; the list quoted in ParseFaultRule's error text must be
// kept in step with this table.
constexpr std::array<KindName, 12> kKinds{{
    {"silent", FaultKind::kSilent},
    {"drop", FaultKind::kDrop},
    {"split", FaultKind::kSplit},
    {"late", FaultKind::kLate},
    {"garbage", FaultKind::kGarbage},
    {"short", FaultKind::kShort},
    {"long", FaultKind::kLong},
    {"echo", FaultKind::kEcho},
    {"vanish", FaultKind::kVanish},
    {"pause", FaultKind::kPause},
    {"tail", FaultKind::kTail},
    {"noise", FaultKind::kNoise},
}};

// std::from_chars takes no leading spaces or '+', so " 0.2" and "+0.2" fail; empty text, trailing
// characters, and a parsed inf or nan fail too.
std::optional<double> ParseDouble(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void FaultSet::Apply(const FaultRule& rule) {
  switch (rule.kind) {
    // Any nonzero value turns silence on and zero turns it off: "silent=0.5" silences,
    // "2:silent=0" undoes a line-wide silent for machine 2.
    case FaultKind::kSilent: silent = rule.value != 0; break;
    case FaultKind::kDrop: drop = rule.value; break;
    case FaultKind::kSplit: split = rule.value; break;
    case FaultKind::kLate: late = rule.value; break;
    case FaultKind::kGarbage: garbage = rule.value; break;
    case FaultKind::kShort: short_reply = rule.value; break;
    case FaultKind::kLong: long_reply = rule.value; break;
    case FaultKind::kEcho: echo = rule.value; break;
    // ParseFaultRule keeps vanish between 1 and 1e15, so this cast stays in range.
    case FaultKind::kVanish: vanish_after = static_cast<uint64_t>(rule.value); break;
    case FaultKind::kPause: pause = rule.value; break;
    case FaultKind::kTail: tail = rule.value; break;
    case FaultKind::kNoise: noise = rule.value; break;
  }
}

std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string& error) {
  FaultRule rule;
  // Copied before `text` is shortened, so every error message quotes the rule as given.
  const std::string whole(text);
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    auto machines = ParseMachineList(text.substr(0, colon), error);
    if (!machines) {
      error = "fault \"" + whole + "\": " + error;
      return std::nullopt;
    }
    rule.machines = std::move(*machines);
    text.remove_prefix(colon + 1);
  }
  const std::size_t equals = text.find('=');
  // With no '=', equals is npos and substr keeps the rest of the text, so "echo" is the whole
  // name.
  const std::string_view name = text.substr(0, equals);
  const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&](const KindName& k) { return k.name == name; });
  if (kind == kKinds.end()) {
    error = "fault \"" + whole + "\": unknown kind \"" + std::string(name) +
            "\" (silent, drop, split, late, garbage, short, long, echo, vanish, pause, tail, noise)";
    return std::nullopt;
  }
  rule.kind = kind->kind;
  const bool needs_value = rule.kind != FaultKind::kSilent && rule.kind != FaultKind::kEcho;
  if (equals == std::string_view::npos) {
    if (needs_value) {
      error = "fault \"" + whole + "\": " + std::string(name) + " needs a value, e.g. " + std::string(name) +
              (rule.kind == FaultKind::kVanish ? "=40" : "=0.2");
      return std::nullopt;
    }
    // A bare silent or echo counts as value 1: silence on, echo with probability 1.
    rule.value = 1.0;
    return rule;
  }
  const auto value = ParseDouble(text.substr(equals + 1));
  if (rule.kind == FaultKind::kVanish) {
    // "vanish=40.5" and "vanish=0" fail here; the upper bound keeps the uint64_t cast in Apply
    // within range.
    if (!value || *value < 1 || *value != std::floor(*value) || *value > 1e15) {
      error = "fault \"" + whole + "\": vanish needs a whole number of frames, 1 or more";
      return std::nullopt;
    }
  } else if (!value || *value < 0 || *value > 1) {
    error = "fault \"" + whole + "\": value must be a probability from 0 to 1";
    return std::nullopt;
  }
  rule.value = *value;
  return rule;
}

FaultSet ResolveFaults(const std::vector<FaultRule>& rules, int machine) {
  FaultSet set;
  for (const FaultRule& rule : rules) {
    // A line-wide vanish is the device's, not each machine's.
    const bool device_only = machine != 0 && rule.kind == FaultKind::kVanish;
    if (rule.machines.empty() && !device_only) set.Apply(rule);
  }
  // Machine-specific rules run after every line-wide one, whatever their order in the list. With
  // "drop=0.2", "2:drop=0.5", "drop=0.1", machine 2 ends with drop 0.5 and machine 1 ends with
  // drop 0.1.
  for (const FaultRule& rule : rules) {
    if (std::find(rule.machines.begin(), rule.machines.end(), machine) != rule.machines.end()) set.Apply(rule);
  }
  return set;
}

}  // namespace rivo::sim
