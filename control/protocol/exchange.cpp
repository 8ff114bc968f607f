#include "control/protocol/exchange.h"

#include <cmath>

#include "control/host/host_seams.h"
#include "control/serial/comm.h"

namespace rivo::protocol {

namespace {

constexpr int32_t kReadRequest = 64;  // more than the longest reply

bool IsReplyLength(const CommandDescriptor& c, int64_t count) {
  if (count <= 0) return false;
  if (c.completion == Completion::Counted) {
    return count % c.reply_length == 0 || (c.alt_reply_length > 0 && count % c.alt_reply_length == 0);
  }
  return count == c.reply_length || (c.alt_reply_length > 0 && count == c.alt_reply_length);
}

}  // namespace

void Delay(double seconds) {
  const double start = host::Now();
  while (std::fabs(host::Now() - start) < seconds) {
    host::Sleep(0.1);
    host::PumpMessages();
  }
}

int32_t SendRequest(int16_t port, const Bytes& frame, ExchangeState& state) {
  state.last_port_result = serial::CommFlush(port);
  state.last_port_result = serial::CommSetLine(port, serial::LINE_RTS, true);
  state.last_port_result = serial::CommSetLine(port, serial::LINE_DTR, true);
  state.last_port_result = serial::CommWrite(port, frame);
  return state.last_port_result;
}

int32_t RunExchange(int16_t port, const Bytes& frame, const CommandDescriptor& command, double time_limit,
                    ExchangeState& state, Bytes& reply) {
  SendRequest(port, frame, state);

  const bool counted = command.completion == Completion::Counted;
  Bytes buffer(counted ? static_cast<size_t>(command.buffer_last_index + 1) : 0, 0);
  int64_t received = 0;
  Bytes single_read;  // the single-read rule reads into an array of its own

  const double start = host::Now();
  for (bool first = true;; first = false) {
    if (!first && host::Now() - start >= time_limit) return -1;
    host::PumpMessages();
    Delay(command.pass_wait);

    int32_t size = kReadRequest;
    Bytes& target = counted ? state.read_chunk : single_read;
    const int32_t got = serial::CommRead(port, target, size);
    state.last_port_result = got;
    if (got <= 0) continue;

    if (counted) {
      // Every byte taken off the line is counted; those beyond the buffer are not kept.
      for (int32_t i = 0; i < got; ++i, ++received) {
        if (received < static_cast<int64_t>(buffer.size())) buffer[static_cast<size_t>(received)] = target[static_cast<size_t>(i)];
      }
      if (IsReplyLength(command, received)) {
        reply = buffer;
        return 0;
      }
    } else if (IsReplyLength(command, got)) {
      reply = target;
      return 0;
    }
  }
}

}  // namespace rivo::protocol
