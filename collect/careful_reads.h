// Reads records and counts through one control, trusting a reply only as far as the
// line has earned it (control/records/confirmed_reads.h).
//
// No reply says which request it answers, and a reply that came too late for one
// request may be taken as the next one's. What keeps a record from being stored
// under another position:
//   - every stale reply answers an earlier request. While the line is in step (no
//     failure since it was last brought back in step) there is none. Otherwise an
//     earlier request of the same machine was for a position that is either placed
//     (its record's key is known, so a copy of it read for another position is
//     refused as stale, and the position is read again once the line is back in
//     step) or given up. After a read came to nothing, after the positions placed so
//     far were forgotten, before a count is read and before another machine is read,
//     the line is first brought back in step: it must stay quiet for longer than a
//     reply can be late (`resync_seconds`; what comes meanwhile is thrown away);
//   - a record whose date and time is not a real one counts only when a second read
//     agrees with it (a machine may truly hold it, but a mangled reply looks the same);
//   - a failed read is tried again at once: a late reply to the same position is
//     that position's record;
//   - a position gets at most `attempts` exchanges, then it is missing.
// A device that disappears (a USB adapter pulled, a device server that cannot be
// reached again) is noticed at the first failure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "collect/site.h"
#include "control/records/confirmed_reads.h"
#include "control/rivo.h"

namespace rivo::collect {

struct ReadPolicy {
  int attempts = 5;            // exchanges per position or count, at most
  double resync_seconds = 16;  // longer than any reply can be late
};

// The position a record (by its key) is already placed at, if any.
using PlacedAt = std::function<std::optional<int>(const std::string& key)>;

class CarefulReader {
 public:
  // `device` is the path the port was opened on ("" when it cannot be checked).
  // While `abandon` says so, reads give up at their next step (the collector is
  // stopping): they give nothing, and the line is left out of step.
  CarefulReader(CRivo& control, int16_t port, std::string device, ReadPolicy policy,
                std::function<bool()> abandon = nullptr);

  // The record text at `position` of `machine`, or nothing. A text placed at another
  // position is refused as stale. With `two`, two reads must agree.
  std::optional<std::string> ReadRecord(int machine, int position, Layout layout, const PlacedAt& placed,
                                        bool two = false);

  // The machine's record count, or nothing. With `two`, two reads must agree.
  std::optional<int> ReadCount(int machine, bool two = false);

  // Runs a command that changes the machine (a clear) once, the line in step
  // first: 0 when it was acknowledged. When it was not, the line is out of step.
  int32_t RunChange(const std::function<int32_t()>& call);

  // Stale replies could no longer be told apart (the positions placed so far were
  // forgotten): before anything else is read, the line is brought back in step. A
  // read that gives nothing does the same by itself.
  void Unplaced() { must_resync_ = true; }

  // The device the port was opened on is gone: nothing more can come from this line.
  bool DeviceGone() const { return device_gone_; }

  // Why the last read gave nothing.
  const std::string& LastError() const { return last_error_; }

  // Exchanges that failed so far, and replies refused as another position's record.
  int FailedExchanges() const { return steps_.Failures(); }
  int StaleReads() const { return steps_.StaleReads(); }

 private:
  // Brings the line back in step first when reading `machine` needs it.
  void Prepare(int machine, bool count);
  // One exchange's text, or nothing (its failure noted).
  std::optional<std::string> Once(const std::function<int32_t(std::string&)>& call);
  void Failed();
  // Waits up to `seconds` for input on the line; true when some came (thrown away).
  bool Drain(double seconds);

  CRivo& control_;
  int16_t port_;
  std::string device_;
  records::InStepReader steps_;
  int machine_ = -1;          // the machine read last
  bool must_resync_ = false;  // a position was given up since the last resync
  bool device_gone_ = false;
  std::function<bool()> abandon_;
  std::string last_error_;
};

}  // namespace rivo::collect
