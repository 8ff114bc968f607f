#include "collect/careful_reads.h"

#include <filesystem>
#include <vector>

#include "collect/record_fields.h"
#include "control/host/host_seams.h"

namespace rivo::collect {

CarefulReader::CarefulReader(CRivo& control, int16_t port, std::string device, ReadPolicy policy)
    : control_(control), port_(port), device_(std::move(device)), policy_(policy) {}

bool CarefulReader::Doubtful() const { return ever_failed_ && host::Now() - last_failure_ < policy_.doubt_seconds; }

void CarefulReader::NoteFailure() {
  ++failed_;
  ever_failed_ = true;
  last_failure_ = host::Now();
  last_error_ = control_.LastError();
  std::error_code ec;
  if (!device_.empty() && !std::filesystem::exists(device_, ec)) {
    device_gone_ = true;
    last_error_ = "the device " + device_ + " is gone";
  }
}

std::optional<std::string> CarefulReader::ReadRecord(int machine, int position, Layout layout) {
  std::vector<std::string> seen;  // successful reads of this position that still wait for a second opinion
  for (int attempt = 0; attempt < policy_.attempts && !device_gone_; ++attempt) {
    const bool doubtful = Doubtful();
    std::string text;
    const int32_t r = layout == Layout::kCharger ? control_.GetOneRecordForCharger(port_, machine, position, text)
                                                 : control_.GetOneRecord(port_, machine, position, text);
    if (r != 0) {
      NoteFailure();
      continue;
    }
    const auto fields = DecodeRecord(text, layout);
    const bool plain = fields && fields->date_valid;
    if (seen.empty() && !doubtful && plain) return text;
    for (const std::string& earlier : seen) {
      // The earliest agreeing read keeps the record byte as the machine held it before this read-out.
      if (RecordKey(earlier) == RecordKey(text)) return earlier;
    }
    if (fields) seen.push_back(text);
  }
  if (!seen.empty()) last_error_ = "no two reads of position " + std::to_string(position) + " agreed";
  return std::nullopt;
}

std::optional<int> CarefulReader::ReadCount(int machine, bool always_confirm) {
  std::vector<int> seen;
  for (int attempt = 0; attempt < policy_.attempts && !device_gone_; ++attempt) {
    const bool doubtful = always_confirm || Doubtful();
    Variant count;
    if (control_.GetRecordCount(port_, static_cast<int16_t>(machine), count) != 0 ||
        !std::holds_alternative<double>(count)) {
      NoteFailure();
      continue;
    }
    const int n = static_cast<int>(std::get<double>(count));
    if (seen.empty() && !doubtful) return n;
    for (int earlier : seen) {
      if (earlier == n) return n;
    }
    seen.push_back(n);
  }
  if (!seen.empty()) last_error_ = "no two reads of the record count agreed";
  return std::nullopt;
}

}  // namespace rivo::collect
