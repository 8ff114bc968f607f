/*
 * Buffers incoming bytes and classifies them from the front. Feed appends to buffer_ and calls
 * Step until it needs more bytes, then erases what was consumed. Step either skips bytes before a
 * header, rejects a candidate or emits a frame, each through Emit. Emit copies the consumed bytes
 * into the event and advances head_. Abandon turns whatever is still pending into one rejected
 * event.
 */
#include "sim/frame_parser.h"

#include <algorithm>
#include <cstdio>

#include "sim/command_table.h"

namespace rivo::sim {
namespace {

// Masked to one byte, so the text is always four characters and fits the buffer.
std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

}  // namespace

void FrameParser::Feed(std::span<const uint8_t> bytes, std::vector<ParseEvent>& events) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  // Stops when the buffer is empty or Step needs more bytes; everything from head_ on waits for
  // the next Feed.
  while (Pending() > 0 && Step(events)) {
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
  head_ = 0;
}

std::optional<ParseEvent> FrameParser::Abandon() {
  if (Pending() == 0) return std::nullopt;
  std::vector<ParseEvent> events;
  // Emit never merges a rejected event, so this is the single element taken below.
  Emit(ParseEvent::Kind::kRejected, Pending(), "incomplete frame", events);
  buffer_.clear();
  head_ = 0;
  return std::move(events.front());
}

// The first position at or after `from` (and before `limit`) where the buffer holds the
// header, or a prefix of it that runs into the end of the buffer.
std::size_t FrameParser::NextHeaderCandidate(std::size_t from, std::size_t limit) const {
  const std::size_t size = Pending();
  limit = std::min(limit, size);
  const uint8_t* base = buffer_.data() + head_;
  for (std::size_t p = from; p < limit; ++p) {
    // A candidate at the end may be only a header prefix, such as a lone 96 as the last byte; it
    // counts, so the next Feed can complete it instead of it being skipped.
    if (base[p] != kFrameHeader[0]) continue;
    const std::size_t n = std::min(kFrameHeader.size(), size - p);
    if (std::equal(kFrameHeader.begin(), kFrameHeader.begin() + static_cast<std::ptrdiff_t>(n), base + p)) {
      return p;
    }
  }
  return limit;
}

void FrameParser::Emit(ParseEvent::Kind kind, std::size_t count, std::string reason, std::vector<ParseEvent>& events) {
  ParseEvent event;
  event.kind = kind;
  event.reason = std::move(reason);
  const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(head_);
  event.bytes.assign(first, first + static_cast<std::ptrdiff_t>(count));
  head_ += count;
  // Consecutive noise reads as one run in the log.
  if (kind == ParseEvent::Kind::kSkipped && !events.empty() && events.back().kind == ParseEvent::Kind::kSkipped) {
    events.back().bytes.insert(events.back().bytes.end(), event.bytes.begin(), event.bytes.end());
    return;
  }
  events.push_back(std::move(event));
}

bool FrameParser::Step(std::vector<ParseEvent>& events) {
  // With no header anywhere, start equals Pending() and the whole buffer becomes one skipped run.
  const std::size_t start = NextHeaderCandidate(0, Pending());
  if (start > 0) {
    Emit(ParseEvent::Kind::kSkipped, start, "", events);
    return true;
  }
  if (Pending() < kDataOffset) return false;  // header (or its prefix) and not yet N

  // A broken candidate gives back everything up to the next header inside it.
  auto reject_to_next_header = [&](std::size_t length, std::string reason) {
    // Example: a request cut off after "96 34 55 88 01 FF" is followed by a whole one. at[7] is
    // the next request's 34, so N is 52, above kMaxRequestData. The search from index 1 finds the
    // next header at index 6, so only those 6 bytes are rejected.
    Emit(ParseEvent::Kind::kRejected, NextHeaderCandidate(1, length), std::move(reason), events);
    return true;
  };

  const uint8_t* at = buffer_.data() + head_;
  if (at[5] != kFrameMarker) {
    return reject_to_next_header(kDataOffset, "no FF after the machine number");
  }
  const std::size_t n = at[7];
  // Checked before waiting for the full length, so noise that happens to contain a header cannot
  // make the parser wait for up to 266 bytes.
  if (n > kMaxRequestData) {
    return reject_to_next_header(kDataOffset, "data length " + std::to_string(n) + " too large");
  }
  const std::size_t length = kFrameOverhead + n;
  if (Pending() < length) return false;
  if (at[length - 1] != kFrameEnd) {
    return reject_to_next_header(length, "end byte " + Hex2(at[length - 1]) + " is not 0x83");
  }

  const std::span<const uint8_t> data(at + kDataOffset, n);
  const CheckBytes check = ComputeCheckBytes(data);
  const uint8_t code_byte = at[6];
  std::string reason;
  // The first failing check names the reason. A rejection here consumes the whole frame, since its
  // end byte already marked where the frame stops.
  if (at[kDataOffset + n] != check.xor_byte) {
    reason = "XOR check byte " + Hex2(at[kDataOffset + n]) + ", expected " + Hex2(check.xor_byte);
  } else if (at[kDataOffset + n + 1] != check.sum_byte) {
    reason = "sum check byte " + Hex2(at[kDataOffset + n + 1]) + ", expected " + Hex2(check.sum_byte);
  } else if (const CommandInfo* info = FindCommand(code_byte); info == nullptr) {
    reason = "unknown command code " + Hex2(code_byte);
  } else if (info->data_length != n) {
    reason = std::string(info->name) + " carries " + std::to_string(info->data_length) + " data bytes, not " +
             std::to_string(n);
  }
  if (!reason.empty()) {
    Emit(ParseEvent::Kind::kRejected, length, std::move(reason), events);
    return true;
  }

  Frame frame;
  frame.machine = at[4];
  frame.code = code_byte;
  frame.data.assign(data.begin(), data.end());
  Emit(ParseEvent::Kind::kFrame, length, "", events);
  // Emit pushed a kFrame event, which is never merged, so back() is this request's event.
  events.back().frame = std::move(frame);
  return true;
}

}  // namespace rivo::sim
