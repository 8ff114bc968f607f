// Every frame the line saw and every byte it sent, with a verdict, for tests to assert on
// and (as JSON lines) for people to read. Safe to use from several threads.
//
// A JSON line: {"t": 1.234567, "dir": "rx", "bytes": "96 34 55 88 01 FF 35 00 00 00 83",
//               "verdict": "answered", "machine": 1, "note": "parameter block"}
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::sim {

enum class Direction { kIn, kOut };

enum class Verdict {
  // received
  kAnswered,   // a machine took the request and answers it
  kRefused,    // the addressed machine would not take it (see the note); no answer
  kNoMachine,  // well-formed, but no machine has that number
  kBroadcast,  // machine 0: applied by every machine, answered by none
  kSilent,     // the addressed machine is silent (a fault)
  kRejected,   // not a well-formed request (see the note); no answer
  kSkipped,    // bytes between frames
  // sent
  kReply,     // (part of) a reply, as written to the line
  kEcho,      // the request coming back
  kDropped,   // a reply that was lost (the bytes it would have had)
  kVanished,  // the device disappeared
};

std::string_view ToString(Verdict verdict);

struct LogEntry {
  double time = 0;  // seconds since the line started
  Direction direction = Direction::kIn;
  std::vector<uint8_t> bytes;
  Verdict verdict = Verdict::kSkipped;
  int machine = -1;  // the addressed machine, -1 when there is none
  std::string note;
};

std::string ToHexText(const std::vector<uint8_t>& bytes);  // "96 34 55"
std::string ToJsonLine(const LogEntry& entry);

class FrameLog {
 public:
  // Also appends each entry to `path` as a JSON line. False when it cannot be opened.
  bool OpenFile(const std::string& path);
  // Keeps at most `entries` in memory, dropping the oldest; 0 keeps everything.
  void SetMemoryLimit(std::size_t entries);
  void Add(LogEntry entry);
  std::vector<LogEntry> Entries() const;

 private:
  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;
  std::size_t limit_ = 0;
  std::ofstream file_;
};

}  // namespace rivo::sim
