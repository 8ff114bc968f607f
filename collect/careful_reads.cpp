/*
 * Each read goes through Prepare, which may first bring the line back in step, then through the
 * in-step reader with three pieces: a read doing one exchange, a judge that rates its text and a
 * key that compares texts. Failed exchanges go to Failed, which also notices a vanished device.
 * Between reads, must_resync_ and machine_ record whether the next read must wait for the line to
 * go quiet first. RunChange always resyncs before it sends anything.
 */
#include "collect/careful_reads.h"

#include <filesystem>

#include "collect/record_fields.h"
#include "control/host/host_seams.h"
#include "control/serial/comm.h"

namespace rivo::collect {

using records::Judgement;

// The lambdas given to steps_ run only later and read device_gone_ and abandon_ at call time, so a
// device found gone ends the reader's next step.
CarefulReader::CarefulReader(CRivo& control, int16_t port, std::string device, ReadPolicy policy,
                             std::function<bool()> abandon)
    : control_(control),
      port_(port),
      device_(std::move(device)),
      steps_(
          {policy.attempts, policy.resync_seconds}, [this] { return device_gone_ || (abandon_ && abandon_()); },
          [this](double seconds) { return Drain(seconds); }),
      abandon_(std::move(abandon)) {}

bool CarefulReader::Drain(double seconds) {
  // A port that cannot be waited on (gone) is slept on, so the wait still ends.
  const int32_t waiting = serial::CommWaitInput(port_, seconds);
  // A negative result means the port cannot be waited on, so the time is slept away instead.
  if (waiting < 0) host::Sleep(seconds);
  // Zero means the line stayed quiet for the whole wait.
  if (waiting <= 0) return false;
  std::vector<uint8_t> discarded;
  int32_t size = 256;
  // Whatever came, up to 256 bytes, is read and dropped; true tells the in-step reader the line
  // was not yet quiet.
  return serial::CommRead(port_, discarded, size) > 0;
}

void CarefulReader::Failed() {
  last_error_ = control_.LastError();
  std::error_code ec;
  // With an error_code, exists does not throw, and a path that cannot be checked counts as gone.
  if (!device_.empty() && !std::filesystem::exists(device_, ec)) {
    device_gone_ = true;
    last_error_ = "the device " + device_ + " is gone";
  } else if (serial::CommDeviceGone(port_)) {
    // A device server that dropped the connection and took no new one.
    device_gone_ = true;
    last_error_ = "the device server cannot be reached (" + last_error_ + ")";
  }
}

void CarefulReader::Prepare(int machine, bool count) {
  // A count read resyncs unless the line is already in step, and so does switching from machine 3
  // to machine 4.
  if (!steps_.InStep() && (count || must_resync_ || machine != machine_)) steps_.Resync();
  // Being in step settles a resync still owed.
  if (steps_.InStep()) must_resync_ = false;
  machine_ = machine;
}

std::optional<std::string> CarefulReader::Once(const std::function<int32_t(std::string&)>& call) {
  std::string text;
  // A nonzero return counts as a failure and keeps the control's error.
  if (call(text) == 0) return text;
  Failed();
  return std::nullopt;
}

std::optional<std::string> CarefulReader::ReadRecord(int machine, int position, Layout layout, const PlacedAt& placed,
                                                     bool two) {
  Prepare(machine, false);
  const auto read = [&] {
    return Once([&](std::string& text) {
      return layout == Layout::kCharger ? control_.GetOneRecordForCharger(port_, machine, position, text)
                                        : control_.GetOneRecord(port_, machine, position, text);
    });
  };
  const auto judge = [&](const std::string& text) {
    const auto fields = DecodeRecord(text, layout);
    if (!fields) return Judgement::kStale;  // not a record text: not this request's reply
    const auto at = placed(RecordKey(text));
    // A key placed at this same position is the same record read again, not stale.
    if (at && *at != position) return Judgement::kStale;
    return fields->date_valid ? Judgement::kPlausible : Judgement::kImplausible;
  };
  const auto key = [](const std::string& text) { return RecordKey(text); };
  auto text = steps_.Read(read, judge, key, two);
  if (!text) {
    // A reply to this read may still come, and nothing placed would tell it apart.
    must_resync_ = true;
    if (!device_gone_) last_error_ = steps_.Why() + " (" + last_error_ + ")";
  }
  return text;
}

std::optional<int> CarefulReader::ReadCount(int machine, bool two) {
  Prepare(machine, true);
  const auto read = [&] {
    return Once([&](std::string& text) {
      Variant count;
      const int32_t r = control_.GetRecordCount(port_, static_cast<int16_t>(machine), count);
      // The count arrives as a double inside a Variant; as text it can be compared between two
      // reads. Any other kind leaves text empty and fails.
      if (r == 0 && std::holds_alternative<double>(count)) text = std::to_string(std::get<double>(count));
      return r == 0 && !text.empty() ? 0 : -1;
    });
  };
  const auto judge = [](const std::string&) { return Judgement::kPlausible; };
  const auto key = [](const std::string& text) { return text; };
  const auto text = steps_.Read(read, judge, key, two);
  if (!text) {
    must_resync_ = true;
    if (!device_gone_) last_error_ = steps_.Why() + " (" + last_error_ + ")";
    return std::nullopt;
  }
  // std::to_string gives "12.000000", and stod turns it back into 12.
  return static_cast<int>(std::stod(*text));
}

int32_t CarefulReader::RunChange(const std::function<int32_t()>& call) {
  // The resync comes before the request is noted, so no earlier reply can be taken as the answer
  // to the change.
  steps_.Resync();
  steps_.NoteRequest();
  const int32_t r = call();
  if (r != 0) {
    // A failure leaves the line out of step for the reads that follow.
    steps_.NoteFailure();
    Failed();
  }
  return r;
}

}  // namespace rivo::collect
