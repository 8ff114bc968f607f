/*
 * Scans received bytes for a reply frame. Examine is called with everything received so far, drops
 * stray or refused bytes from its front, and reports whether a whole, good frame now begins it.
 * The ReplyKnowledge it updates through Learn is kept across exchanges on the port, so what one
 * exchange learns tightens Check on later ones.
 */
#include "control/protocol/reply_frame.h"

#include <algorithm>
#include <cstdio>

#include "control/protocol/frame.h"

namespace rivo::protocol {
namespace {

constexpr size_t kHeaderSize = sizeof(kFrameHeader);
constexpr size_t kOverhead = 11;  // header, machine, FF, code, N, XOR, SUM, end
constexpr size_t kLengthIndex = 7;
constexpr size_t kMachineIndex = 4;

std::string Hex(uint8_t b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

// Where a header (or, at the very end, the start of one) begins in `got`; got.size() if nowhere.
size_t HeaderAt(const Bytes& got) {
  for (size_t i = 0; i < got.size(); ++i) {
    // Near the end of the buffer only the bytes present are compared, so a partial header such as
    // 96 34 at the tail is kept for the next read.
    const size_t n = std::min(kHeaderSize, got.size() - i);
    if (std::equal(got.begin() + static_cast<std::ptrdiff_t>(i), got.begin() + static_cast<std::ptrdiff_t>(i + n),
                   kFrameHeader)) {
      return i;
    }
  }
  return got.size();
}

}  // namespace

ReplyFramer::ReplyFramer(const CommandDescriptor& command, const Bytes& request, ReplyKnowledge& knowledge, bool always)
    : command_(command), request_(request), knowledge_(knowledge), always_(always) {}

bool ReplyFramer::Accepted(size_t length) const {
  return length == static_cast<size_t>(command_.reply_length) ||
         (command_.alt_reply_length > 0 && length == static_cast<size_t>(command_.alt_reply_length));
}

void ReplyFramer::Drop(Bytes& got, size_t count) {
  got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count));
  from_first_byte_ = false;
}

std::string ReplyFramer::Check(const Bytes& got, size_t length) const {
  // Check runs only once got holds length bytes, so indices length-3 to length-1 exist; the check
  // bytes cover the N data bytes from index 8.
  if (got[length - 1] != kFrameEnd) return "reply end byte " + Hex(got[length - 1]) + ", expected 83";
  const CheckBytes check = ComputeCheckBytes(got.data() + kLengthIndex + 1, length - kOverhead);
  if (got[length - 3] != check.xor_byte || got[length - 2] != check.sum_byte) return "reply check bytes do not match";
  if (knowledge_.MachineChecked() && request_.size() > kMachineIndex && got[kMachineIndex] != request_[kMachineIndex]) {
    return "reply from machine " + std::to_string(got[kMachineIndex]) + ", expected " +
           std::to_string(request_[kMachineIndex]);
  }
  return "";
}

void ReplyFramer::Learn(const Bytes& got) {
  // Only a frame found before any drop marks the port as framed; one found after stray bytes still
  // records machine echoes.
  if (from_first_byte_) knowledge_.framed = true;
  if (request_.size() <= kMachineIndex) return;
  if (got[kMachineIndex] == request_[kMachineIndex]) {
    knowledge_.echoed_machines.insert(got[kMachineIndex]);
  } else if (!knowledge_.MachineChecked()) {
    knowledge_.machine_not_echoed = true;
  }
}

ReplyFramer::Verdict ReplyFramer::Examine(Bytes& got) {
  for (;;) {
    if (got.empty()) return Verdict::kWait;
    // In automatic mode, until the port is known to be framed, a reply whose first byte cannot
    // start a header is left to the length rule and not searched.
    if (!always_ && !knowledge_.framed && from_first_byte_ && got[0] != kFrameHeader[0]) return Verdict::kNotFramed;
    const size_t header = HeaderAt(got);
    if (header > 0) {
      if (!always_ && !knowledge_.framed && from_first_byte_) return Verdict::kNotFramed;
      Drop(got, header);
      continue;
    }
    if (got.size() <= kLengthIndex) return Verdict::kWait;
    // For example, a length byte of 0x26 (38) gives 11 + 38 = 49 bytes.
    const size_t length = kOverhead + got[kLengthIndex];
    if (!Accepted(length)) {
      // Not this command's reply (an echoed request, another command's reply, or a
      // header in the noise): look for the next header after this one.
      refusal_ = "reply length byte " + std::to_string(got[kLengthIndex]) + ", expected " +
                 std::to_string(command_.reply_length - kOverhead) +
                 (command_.alt_reply_length > 0 ? " or " + std::to_string(command_.alt_reply_length - kOverhead) : "");
      // Dropping one byte rather than the whole frame lets a header that lies inside this false
      // frame still be found.
      Drop(got, 1);
      continue;
    }
    if (got.size() < length) return Verdict::kWait;
    const std::string why = Check(got, length);
    if (!why.empty()) {
      refusal_ = why;
      // The refused frame is dropped whole and its reason is kept, so a later good frame in the
      // same buffer can still be taken.
      Drop(got, length);
      continue;
    }
    Learn(got);
    length_ = length;
    return Verdict::kWhole;
  }
}

}  // namespace rivo::protocol
