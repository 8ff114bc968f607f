// Misbehaviour on demand, the way real lines misbehave. Faults are given as rules,
// for the whole line or for some machines:
//
//   [MACHINES:]KIND[=VALUE]      e.g. "drop=0.2", "2:silent", "1-3,7:split=0.5", "vanish=40"
//
//   silent          the machine never answers
//   drop=P          a reply is lost with probability P
//   split=P         a reply arrives in 2 to 4 pieces, LineOptions::split_gap apart
//   late=P          a reply comes LineOptions::late_by after its answer delay
//   garbage=P       1 to 8 noise bytes come just before a reply
//   short=P         a reply is 1 to 3 bytes short
//   long=P          a reply has 1 to 3 bytes too many
//   echo[=P]        the request comes back before the reply (two-wire adapters); P 1 if left out
//   pause=P         a reply stops for 1 to 20 ms at a random byte (a USB adapter's packets)
//   tail=P          the last 1 to 3 bytes of a reply come only after the next request
//   noise=P         a burst of 1 to 20 noise bytes comes 5 to 50 ms after a reply
//   vanish=N        line: the device disappears after N frames (the pty closes, clients
//                   read end of file); machine: the machine falls silent after N frames to it
//
// Rules apply in order: a machine starts from the line-wide rules, then its own. Every
// machine draws from its own generator seeded from the line's seed and its number, so
// the same seed and the same requests give the same faults in the same order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::sim {

enum class FaultKind { kSilent, kDrop, kSplit, kLate, kGarbage, kShort, kLong, kEcho, kVanish, kPause, kTail, kNoise };

struct FaultRule {
  std::vector<int> machines;  // empty: the whole line
  FaultKind kind = FaultKind::kSilent;
  double value = 1.0;  // a probability, or a frame count for kVanish
};

// The faults in force for one machine (or for frames no machine answers).
struct FaultSet {
  bool silent = false;
  double drop = 0;
  double split = 0;
  double late = 0;
  double garbage = 0;
  double short_reply = 0;
  double long_reply = 0;
  double echo = 0;
  double pause = 0;
  double tail = 0;
  double noise = 0;
  uint64_t vanish_after = 0;  // 0: never

  void Apply(const FaultRule& rule);
};

// Parses one rule; on failure returns nothing and says why in `error`.
std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string& error);

// Line-wide rules only (machine 0), or line-wide then those naming `machine`.
FaultSet ResolveFaults(const std::vector<FaultRule>& rules, int machine);

}  // namespace rivo::sim
