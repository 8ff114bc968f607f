// The exchange cycle: one request, at most one reply.
//
//   flush, raise RTS and DTR, write the frame; then passes of
//   [time left?] -> pump the host's messages -> wait the pass wait -> read what is waiting
//   until the reply is complete by the command's rule or the time limit has passed.
//
// Replies are accepted by their length alone, or by their frame where the frame
// check applies (reply_frame.h). Time is taken from the host's monotonic
// clock (control/host/host_seams.h), so nothing changes at midnight. A time limit of
// 0 or less still runs one pass: a reply already waiting is taken, and no reply is -1.
//
// That is seed timing. Fast mode and echo suppression (exchange_mode.h) change how
// the reply is waited for and counted, not the results or the time limits.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "control/protocol/command_descriptor.h"
#include "control/protocol/exchange_mode.h"
#include "control/protocol/reply_frame.h"
#include "control/variant.h"

namespace rivo::protocol {

// How the latest exchange ended, for the control's LastError.
enum class Outcome {
  Reply,        // a complete reply
  NoReply,      // none complete within the time limit
  WriteFailed,  // the request could not be written (the link's error record says why)
  LineBusy,     // fast mode: the line never went quiet, so nothing was sent
};

// State a control keeps across its calls.
struct ExchangeState {
  int32_t last_port_result = 0;  // result of the latest serial-link call
  Bytes read_chunk;              // what the latest read of the counted rule took
  Outcome outcome = Outcome::Reply;
  std::string write_error;  // the link's error text when the request could not be written
  // Fast mode: the port whose last exchange ended in a whole reply and an idle line
  // (0: none). Its line needs no drain before the next request unless input waits.
  int16_t quiet_port = 0;
  // The frame check: what each port's replies have shown, and why the latest
  // exchange's frame was refused ("" when none was).
  std::map<int16_t, ReplyKnowledge> replies;
  std::string refusal;
};

// Flushes, raises RTS and DTR, writes the frame. Returns the write's result (the
// bytes written or -1); the other results only go to last_port_result. In fast
// mode the line is first drained until it has been quiet for the frame gap; if
// it is not quiet within `time_limit` seconds nothing is sent and the result is -1.
int32_t SendRequest(int16_t port, const Bytes& frame, const ExchangeMode& mode, double time_limit,
                    ExchangeState& state);

// Sends `frame` and collects the reply. Returns 0 with the reply in `reply` (the
// counted rule: the zero-filled buffer of indices 0..U; the single-read rule: the
// reply's bytes and one 0 after them), or -1 when no complete reply came within
// `time_limit` seconds.
int32_t RunExchange(int16_t port, const Bytes& frame, const CommandDescriptor& command, double time_limit,
                    const ExchangeMode& mode, ExchangeState& state, Bytes& reply);

// One look instead of a cycle: sends `frame`, waits the command's pass wait and
// takes what has come by then (fast mode: stops waiting as soon as exactly the
// reply length has come and the line went idle). Returns the count of reply bytes
// taken, with the bytes and one 0 in `got`; 0 when nothing came, -1 when the read failed.
int32_t LookOnce(int16_t port, const Bytes& frame, const CommandDescriptor& command, const ExchangeMode& mode,
                 ExchangeState& state, Bytes& got);

// Waits `seconds` in 100 ms sleeps, letting the host's messages run after each.
// The test comes first: Delay(0) returns at once; Delay(0.3) makes three or four sleeps.
void Delay(double seconds);

}  // namespace rivo::protocol
