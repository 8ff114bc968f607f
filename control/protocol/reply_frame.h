// The frame rule: a reply read as a frame built like a request,
//   96 34 55 88 | machine | FF | code | N | N data bytes | XOR | SUM | 83
// rather than as a count of bytes.
//
// No reply layout is fixed for every device, so the rule is a port setting
// (FrameCheck, exchange_mode.h). Where it applies:
//   - bytes before a header are stray (the tail of an earlier reply, line noise, an
//     echo the echo setting did not take): they are dropped;
//   - a reply is whole when 11 + N bytes have come from its header and 11 + N is a
//     length the command accepts; a frame of another length is not this command's
//     reply and is dropped as stray;
//   - a whole frame is taken only when its end byte is 83 and both check bytes are
//     right (the request's rule, over the N data bytes), and, once the port's own
//     good replies have shown that they echo the machine number at index 4 (replies
//     of two machines, none of them with another number there), only when index 4 is
//     the machine the request went to. A frame that fails is refused with the reason
//     and the reply is waited for further.
// In automatic mode a port counts as framed once one reply has come as a good frame
// from its very first byte; until then a reply that does not begin with a header is
// left to the length rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "control/protocol/command_descriptor.h"
#include "control/variant.h"

namespace rivo::protocol {

// What the port's good replies have shown so far (kept across exchanges).
struct ReplyKnowledge {
  bool framed = false;                // a good frame came from the first byte of a reply
  std::set<uint8_t> echoed_machines;  // machines whose good replies carried their number at index 4
  bool machine_not_echoed = false;    // a good reply carried another number there
  // The machine number at index 4 is checked.
  bool MachineChecked() const { return !machine_not_echoed && echoed_machines.size() >= 2; }
};

class ReplyFramer {
 public:
  enum class Verdict {
    kWait,       // no whole frame yet
    kWhole,      // `got` begins with a whole, good frame of Length() bytes
    kNotFramed,  // automatic mode, port not known framed, and the reply does not begin with a header
  };

  // `always`: the port's replies are frames (FrameCheck on); else automatic.
  ReplyFramer(const CommandDescriptor& command, const Bytes& request, ReplyKnowledge& knowledge, bool always);

  // Looks at what has come so far (after echo suppression). Drops stray and refused
  // bytes from the front of `got`.
  Verdict Examine(Bytes& got);

  // The length of the whole frame (after kWhole).
  size_t Length() const { return length_; }
  // Why the last frame was refused ("" if none was).
  const std::string& Refusal() const { return refusal_; }

 private:
  bool Accepted(size_t length) const;
  // Drops `count` bytes from the front (stray or refused).
  void Drop(Bytes& got, size_t count);
  // Why the whole frame at the front of `got` is refused; "" when it is good.
  std::string Check(const Bytes& got, size_t length) const;
  void Learn(const Bytes& got);

  const CommandDescriptor& command_;
  const Bytes& request_;
  ReplyKnowledge& knowledge_;
  bool always_;
  bool from_first_byte_ = true;  // nothing dropped yet
  size_t length_ = 0;
  std::string refusal_;
};

}  // namespace rivo::protocol
