// Reads that a host can trust although no reply says which request it answers.
//
// A reply that came after its time limit is still on its way when the next request
// goes out, and would be taken for that request's reply: a record read for position
// p may be p-1's. So the line is "in step" or not:
//   - any failed exchange puts the line out of step. The same read is tried again
//     at once (a late reply to it is still its own);
//   - a read whose text the caller judges stale (not this request's reply, e.g. a
//     record placed at another position) counts as a failure: the line is brought
//     back in step (below) and the read tried again;
//   - a read whose text is implausible (a mangled record looks like one with an
//     impossible date) counts only when a second read agrees with it, and so does
//     every read when the caller asks for two (before anything irreversible);
//   - Resync brings the line back in step: it waits until the line has been quiet
//     (no byte since the last request) for `resync_seconds`, longer than any reply
//     can be late, throwing away what comes meanwhile and letting the host's
//     messages run. A device that queues its replies behind a late one sends each
//     of them within that time of the one before, so once the line has been quiet
//     that long nothing more is on its way, and the next reply is its request's own. The caller resyncs before any read
//     whose stale replies it could not tell (another command, another machine, after giving a read up).
// A read gets at most `attempts` exchanges.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rivo::records {

struct StepPolicy {
  int attempts = 5;            // exchanges per read, at most
  double resync_seconds = 16;  // a reply is never later than this after its request
};

enum class Judgement {
  kPlausible,    // taken at once when the line is in step
  kImplausible,  // taken when a second read agrees
  kStale,        // not this request's reply: the line is out of step
};

class InStepReader {
 public:
  // One exchange: the text read, or nothing when the exchange failed.
  using ReadOnce = std::function<std::optional<std::string>()>;
  using Judge = std::function<Judgement(const std::string& text)>;
  // What two reads must share to agree (e.g. a record without its read-out flag).
  using Key = std::function<std::string(const std::string& text)>;

  // Waits up to `seconds` for input on the line and throws away what came: true
  // when anything came. Without one, Resync only waits.
  using Drain = std::function<bool(double seconds)>;

  // `gone`: the line can no longer answer (its device is gone) or is no longer to be
  // read; reads and the wait of Resync end at once.
  explicit InStepReader(StepPolicy policy, std::function<bool()> gone = nullptr, Drain drain = nullptr)
      : policy_(policy), gone_(std::move(gone)), drain_(std::move(drain)) {}

  // Reads until a read is trusted (see above) or the attempts are spent. With
  // `two`, every read needs a second agreeing one. Of two agreeing reads the earlier
  // is returned.
  std::optional<std::string> Read(const ReadOnce& read, const Judge& judge, const Key& key, bool two = false);

  // An exchange outside Read failed (or its outcome is unknown): out of step.
  void NoteFailure();
  // Notes that a request goes out now (for the resync wait).
  void NoteRequest();
  // Waits until the line is in step again (nothing when it is).
  void Resync();
  bool InStep() const { return in_step_; }

  // Why the last Read gave nothing: "no reply", "no two reads agreed" or "only stale replies".
  const std::string& Why() const { return why_; }
  int Failures() const { return failures_; }
  int StaleReads() const { return stale_; }

 private:
  StepPolicy policy_;
  std::function<bool()> gone_;
  Drain drain_;
  bool in_step_ = true;
  double last_request_ = 0;
  int failures_ = 0;
  int stale_ = 0;
  std::string why_;
};

}  // namespace rivo::records
