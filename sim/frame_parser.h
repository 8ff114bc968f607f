// Cuts the byte stream coming from the client into requests.
//
// The parser is incremental: feed it whatever a read returned, in any pieces. It never
// blocks and never holds more than one frame's worth of bytes. Every byte fed comes
// back exactly once, in order, in one event (or is still pending):
//   kFrame     a well-formed request of a known code with its code's data length
//   kRejected  something that began with the header but is not such a request:
//              no FF marker, an absurd data length, a wrong end byte, a wrong check
//              byte, an unknown code, a data length that does not fit the code, or a
//              partial frame given up with Abandon()
//   kSkipped   bytes between frames that do not begin a header (line noise, echoes)
// After a broken frame the parser resynchronises at the next header inside it, so a
// truncated request does not swallow the request that follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/frame.h"

namespace rivo::sim {

// No request carries more than 8 data bytes; anything above this is noise that happens
// to contain a header, and waiting for it would stall the line.
inline constexpr std::size_t kMaxRequestData = 32;

struct ParseEvent {
  enum class Kind { kFrame, kRejected, kSkipped };
  Kind kind = Kind::kSkipped;
  std::vector<uint8_t> bytes;  // exactly the bytes this event consumed
  std::string reason;          // why it was rejected; empty otherwise
  Frame frame;                 // the request, for kFrame only
};

class FrameParser {
 public:
  // Appends one event per frame, rejected candidate or run of skipped bytes.
  void Feed(std::span<const uint8_t> bytes, std::vector<ParseEvent>& events);

  // Gives up a partial frame (the line has gone quiet in the middle of one).
  std::optional<ParseEvent> Abandon();

  std::size_t Pending() const { return buffer_.size() - head_; }

 private:
  // Returns false when more bytes are needed to decide.
  bool Step(std::vector<ParseEvent>& events);
  void Emit(ParseEvent::Kind kind, std::size_t count, std::string reason, std::vector<ParseEvent>& events);
  std::size_t NextHeaderCandidate(std::size_t from, std::size_t limit) const;

  std::vector<uint8_t> buffer_;
  std::size_t head_ = 0;  // bytes before it are consumed; dropped at the end of each Feed
};

}  // namespace rivo::sim
