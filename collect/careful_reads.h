// Reads records and counts through one control, trusting a reply only as far as the
// line has earned it.
//
// The control accepts any reply of the right length, unchecked. On a clean line that
// is the record; but after an exchange has failed, a reply that came too late for it
// may still be on its way and be taken as the next request's, and a noisy line can
// hand over a shifted or mixed reply. So:
//   - after any failed exchange the line is doubtful for a while (`doubt_seconds`),
//     and every read taken while it is doubtful counts only when a second read of the
//     same position agrees with it (the record byte aside: it is the machine's read-out
//     flag, which the first read sets);
//   - a record whose date and time is not a real one is read until two reads agree, as
//     a machine may truly hold it but a mangled reply looks the same;
//   - a position gets at most `attempts` exchanges, then it is missing.
// A device that disappears (a USB adapter pulled) is noticed at the first failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "collect/site.h"
#include "control/rivo.h"

namespace rivo::collect {

struct ReadPolicy {
  int attempts = 5;           // exchanges per position or count, at most
  double doubt_seconds = 10;  // how long a failure keeps the line doubtful
};

class CarefulReader {
 public:
  // `device` is the path the port was opened on ("" when it cannot be checked).
  CarefulReader(CRivo& control, int16_t port, std::string device, ReadPolicy policy);

  // The record text at `position`, or nothing when no read (or no agreeing pair) came.
  std::optional<std::string> ReadRecord(int machine, int position, Layout layout);

  // The machine's record count, or nothing. `always_confirm` asks for two agreeing
  // reads whatever the line's state (before anything irreversible is done).
  std::optional<int> ReadCount(int machine, bool always_confirm = false);

  // The device the port was opened on is gone: nothing more can come from this line.
  bool DeviceGone() const { return device_gone_; }

  // Why the last read gave nothing (the control's own words).
  const std::string& LastError() const { return last_error_; }

  // Exchanges that failed so far, and reads that needed a second opinion.
  int FailedExchanges() const { return failed_; }

 private:
  bool Doubtful() const;
  void NoteFailure();

  CRivo& control_;
  int16_t port_;
  std::string device_;
  ReadPolicy policy_;
  double last_failure_ = 0;
  bool ever_failed_ = false;
  bool device_gone_ = false;
  int failed_ = 0;
  std::string last_error_;
};

}  // namespace rivo::collect
