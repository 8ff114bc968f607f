// The exchange cycle: one request, at most one reply.
//
//   flush, raise RTS and DTR, write the frame; then passes of
//   [time left?] -> pump the host's messages -> wait the pass wait -> read what is waiting
//   until the reply is complete by the command's rule or the time limit has passed.
//
// Replies are accepted by their length alone. Time is taken from the host's monotonic
// clock (control/host/host_seams.h), so nothing changes at midnight. A time limit of
// 0 or less still runs one pass: a reply already waiting is taken, and no reply is -1.
#pragma once

#include <cstdint>

#include "control/protocol/command_descriptor.h"
#include "control/variant.h"

namespace rivo::protocol {

// State a control keeps across its calls.
struct ExchangeState {
  int32_t last_port_result = 0;  // result of the latest serial-link call
  Bytes read_chunk;              // what the latest read of the counted rule took
};

// Flushes, raises RTS and DTR, writes the frame. Returns the write's result (the
// bytes written or -1); the other results only go to last_port_result.
int32_t SendRequest(int16_t port, const Bytes& frame, ExchangeState& state);

// Sends `frame` and collects the reply. Returns 0 with the reply in `reply` (the
// counted rule: the zero-filled buffer of indices 0..U; the single-read rule: the
// read's array), or -1 when no complete reply came within `time_limit` seconds.
int32_t RunExchange(int16_t port, const Bytes& frame, const CommandDescriptor& command, double time_limit,
                    ExchangeState& state, Bytes& reply);

// Waits `seconds` in 100 ms sleeps, letting the host's messages run after each.
// The test comes first: Delay(0) returns at once; Delay(0.3) makes three or four sleeps.
void Delay(double seconds);

}  // namespace rivo::protocol
