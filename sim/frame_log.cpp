/*
 * Formats log entries as hex text and single-line JSON. It keeps them in a mutex-guarded deque,
 * and can also mirror each entry to a file as it is added.
 */
#include "sim/frame_log.h"

#include <nlohmann/json.hpp>

namespace rivo::sim {

std::string_view ToString(Verdict verdict) {
  switch (verdict) {
    case Verdict::kAnswered: return "answered";
    case Verdict::kRefused: return "refused";
    case Verdict::kNoMachine: return "no-machine";
    case Verdict::kBroadcast: return "broadcast";
    case Verdict::kSilent: return "silent";
    case Verdict::kRejected: return "rejected";
    case Verdict::kSkipped: return "skipped";
    case Verdict::kReply: return "reply";
    case Verdict::kEcho: return "echo";
    case Verdict::kDropped: return "dropped";
    case Verdict::kVanished: return "vanished";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::string ToHexText(const std::vector<uint8_t>& bytes) {
  // Upper-case digit pairs separated by single spaces, with no trailing space; an empty vector
  // gives an empty string.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::string ToJsonLine(const LogEntry& e) {
  // ordered_json keeps keys in insertion order, so every line begins t, dir, bytes, verdict;
  // machine and note are left out when they carry nothing.
  nlohmann::ordered_json line;
  line["t"] = e.time;
  line["dir"] = e.direction == Direction::kIn ? "rx" : "tx";
  line["bytes"] = ToHexText(e.bytes);
  line["verdict"] = ToString(e.verdict);
  if (e.machine >= 0) line["machine"] = e.machine;
  if (!e.note.empty()) line["note"] = e.note;
  // Notes quote received bytes only as hex, but stay safe on anything.
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool FrameLog::OpenFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  file_.open(path, std::ios::out | std::ios::trunc);
  return file_.is_open();
}

void FrameLog::Add(LogEntry entry) {
  std::lock_guard lock(mutex_);
  // Written and flushed while the lock is held, so lines from different threads never interleave,
  // and a reader of the file sees each entry at once.
  if (file_.is_open()) {
    file_ << ToJsonLine(entry) << '\n';
    file_.flush();
  }
  entries_.push_back(std::move(entry));
  // Removes at most one entry, since each Add grows the deque by one; SetMemoryLimit trims at once
  // when a lower limit is set later.
  if (limit_ != 0 && entries_.size() > limit_) entries_.pop_front();
}

void FrameLog::SetMemoryLimit(std::size_t entries) {
  std::lock_guard lock(mutex_);
  limit_ = entries;
  while (limit_ != 0 && entries_.size() > limit_) entries_.pop_front();
}

std::vector<LogEntry> FrameLog::Entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can go through it while other threads keep adding.
  return {entries_.begin(), entries_.end()};
}

}  // namespace rivo::sim
