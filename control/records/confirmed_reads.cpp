#include "control/records/confirmed_reads.h"

#include <algorithm>
#include <vector>

#include "control/host/host_seams.h"

namespace rivo::records {
namespace {
// The longest the host's messages wait while the line is brought back in step.
constexpr double kPumpSlice = 0.1;
}  // namespace

void InStepReader::NoteFailure() {
  in_step_ = false;
  ++failures_;
}

void InStepReader::NoteRequest() { last_request_ = host::Now(); }

void InStepReader::Resync() {
  if (in_step_) return;
  double quiet_since = last_request_;
  for (;;) {
    // Nothing more will be read: there is nothing to wait for, and the line stays out of step.
    if (gone_ && gone_()) return;
    const double left = quiet_since + policy_.resync_seconds - host::Now();
    if (left <= 0) break;
    host::PumpMessages();
    if (!drain_) {
      host::Sleep(std::min(left, kPumpSlice));
    } else if (drain_(std::min(left, kPumpSlice))) {
      quiet_since = host::Now();
    }
  }
  in_step_ = true;
}

std::optional<std::string> InStepReader::Read(const ReadOnce& read, const Judge& judge, const Key& key, bool two) {
  std::vector<std::string> seen;  // reads that wait for a second opinion
  bool any_reply = false, any_stale = false;
  for (int attempt = 0; attempt < policy_.attempts && !(gone_ && gone_()); ++attempt) {
    NoteRequest();
    const std::optional<std::string> text = read();
    if (!text) {
      NoteFailure();
      continue;
    }
    any_reply = true;
    const Judgement j = judge(*text);
    if (j == Judgement::kStale) {
      // Replies are queued behind each other: without the wait, every read from
      // now on would take the reply to the one before it.
      ++stale_;
      any_stale = true;
      seen.clear();
      NoteFailure();
      Resync();
      continue;
    }
    if (j == Judgement::kPlausible && !two) return text;
    for (const std::string& earlier : seen) {
      if (key(earlier) == key(*text)) return earlier;
    }
    seen.push_back(*text);
  }
  why_ = !any_reply ? "no reply" : seen.empty() && any_stale ? "only stale replies" : "no two reads agreed";
  return std::nullopt;
}

}  // namespace rivo::records
