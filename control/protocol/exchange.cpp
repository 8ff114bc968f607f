#include "control/protocol/exchange.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "control/host/host_seams.h"
#include "control/protocol/echo_filter.h"
#include "control/serial/comm.h"

namespace rivo::protocol {

namespace {

constexpr int32_t kReadRequest = 64;  // more than the longest reply
// The longest a fast exchange waits on the line before it lets the host's
// messages run again.
constexpr double kPumpInterval = 0.05;
constexpr double kShortestWait = 1e-6;
// How long before a reply's expected end fast mode stops sleeping ahead: more than
// a timer wake-up overshoots by (Linux's default timer slack is 50 us, a virtual
// machine adds its own), less than a character at the usual rates.
constexpr double kWakeEarly = 0.00025;

bool IsReplyLength(const CommandDescriptor& c, int64_t count) {
  if (count <= 0) return false;
  if (c.completion == Completion::Counted) {
    return count % c.reply_length == 0 || (c.alt_reply_length > 0 && count % c.alt_reply_length == 0);
  }
  return count == c.reply_length || (c.alt_reply_length > 0 && count == c.alt_reply_length);
}

// Fast mode takes exactly one accepted length, whatever the rule.
bool IsExactReplyLength(const CommandDescriptor& c, size_t count) {
  return count > 0 && (count == static_cast<size_t>(c.reply_length) ||
                       (c.alt_reply_length > 0 && count == static_cast<size_t>(c.alt_reply_length)));
}

// The reply as the command's decoder expects it: the counted rule's zero-filled
// buffer of indices 0..U, or the bytes and one 0 after them.
Bytes Shape(const CommandDescriptor& c, const Bytes& bytes) {
  if (c.completion == Completion::Counted) {
    Bytes buffer(static_cast<size_t>(c.buffer_last_index + 1), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
    return buffer;
  }
  Bytes out = bytes;
  out.push_back(0);
  return out;
}

double GapOf(int16_t port, const ExchangeMode& mode) {
  const serial::LineTiming timing = serial::CommLineTiming(port);
  return FrameGapSeconds(mode, timing.character, timing.input_latency);
}

double CharacterTime(int16_t port) { return serial::CommLineTiming(port).character; }

// Waits on the line for at most `seconds`, letting the host's messages run first.
// 1 when input is waiting, else 0. A port that cannot be waited on (not open) is
// slept on instead, so a loop around this never spins.
int32_t WaitOnLine(int16_t port, double seconds) {
  // Never a wait of nothing: a loop whose time is almost up must still move on.
  seconds = std::max(seconds, kShortestWait);
  host::PumpMessages();
  const int32_t r = serial::CommWaitInput(port, seconds);
  if (r < 0) host::Sleep(seconds);
  return r > 0 ? 1 : 0;
}

// Fast mode: reads and discards input until the line has been idle for `gap`.
// False when it was still busy at `deadline`.
bool DrainUntilQuiet(int16_t port, double gap, double deadline, ExchangeState& state) {
  state.last_port_result = serial::CommFlush(port);
  double quiet_since = host::Now();
  for (;;) {
    const double now = host::Now();
    if (now - quiet_since >= gap) return true;
    if (now >= deadline) return false;
    if (WaitOnLine(port, std::min({gap - (now - quiet_since), deadline - now, kPumpInterval})) == 0) continue;
    Bytes discarded;
    int32_t size = kReadRequest;
    if (serial::CommRead(port, discarded, size) > 0) quiet_since = host::Now();
  }
}

// The frame check of one exchange: nothing when it is off for the port; records
// what the frame rule found in the exchange state when it ends.
class ReplyWatch {
 public:
  ReplyWatch(int16_t port, const Bytes& frame, const CommandDescriptor& command, const ExchangeMode& mode,
             ExchangeState& state)
      : state_(state) {
    const FrameCheck check = mode.EffectiveFrameCheck();
    if (check != FrameCheck::kOff) {
      framer_.emplace(command, frame, state.replies[port], check == FrameCheck::kOn);
    }
  }
  ~ReplyWatch() {
    if (!framer_) return;
    state_.refusal = framer_->Refusal();
  }
  ReplyWatch(const ReplyWatch&) = delete;
  ReplyWatch& operator=(const ReplyWatch&) = delete;

  // True while replies are read as frames.
  bool Framing() const { return framer_.has_value() && !not_framed_; }

  // True when `got` now begins with a whole good frame; `got` is cut to it.
  bool Whole(Bytes& got) {
    if (!Framing()) return false;
    switch (framer_->Examine(got)) {
      case ReplyFramer::Verdict::kWhole: got.resize(framer_->Length()); return true;
      case ReplyFramer::Verdict::kNotFramed: not_framed_ = true; return false;
      case ReplyFramer::Verdict::kWait: return false;
    }
    return false;
  }

 private:
  ExchangeState& state_;
  std::optional<ReplyFramer> framer_;
  bool not_framed_ = false;
};

// Fast mode: collects reply bytes until a whole frame has come (where the frame
// check applies) or until exactly an accepted length has come and the line has
// then been idle for `gap`, or until `deadline` (bytes that came by the deadline
// may still see out their gap). True with the bytes when complete; else false
// with whatever came.
bool CollectFast(int16_t port, const Bytes& frame, const CommandDescriptor& command, double deadline, double gap,
                 double character, const ExchangeMode& mode, ExchangeState& state, Bytes& got) {
  EchoFilter echo(mode.echo ? &frame : nullptr);
  ReplyWatch watch(port, frame, command, mode, state);
  got.clear();
  size_t held = 0;  // bytes the echo filter holds back
  bool slept_ahead = false;
  double last_input = host::Now();
  for (;;) {
    const double now = host::Now();
    if (echo.Settled() && watch.Whole(got)) return true;
    const bool whole = !watch.Framing() && echo.Settled() && IsExactReplyLength(command, got.size());
    if (whole && now - last_input >= gap) return true;
    if (now >= deadline && !(whole && last_input <= deadline)) return false;
    double wait = kPumpInterval;
    if (whole) {
      wait = std::min(wait, gap - (now - last_input));
    } else {
      wait = std::min(wait, deadline - now);
      // Part of a reply is in: the rest cannot be complete before its bytes have
      // had their time on the wire, so there is no point waking for each of them.
      const size_t have = got.size() + held;
      const int shortest = command.alt_reply_length > 0 ? std::min(command.reply_length, command.alt_reply_length)
                                                        : command.reply_length;
      const size_t need = static_cast<size_t>(shortest) + (echo.Settled() ? 0 : frame.size());
      // Once: bytes that come in bursts (a UART's FIFO, a USB adapter's packets)
      // may be nearer than their wire time, so after this the wait is on the line.
      // It wakes a little early: a timer may overshoot, and the last byte's own
      // arrival then ends the wait on the line instead.
      if (have > 0 && have < need && !slept_ahead) {
        slept_ahead = true;
        host::PumpMessages();
        const double ahead = static_cast<double>(need - have) * character - kWakeEarly;
        if (ahead > 0) host::Sleep(std::min(wait, ahead));
        continue;
      }
    }
    if (WaitOnLine(port, wait) == 0) continue;
    Bytes& chunk = state.read_chunk;
    int32_t size = kReadRequest;
    const int32_t n = serial::CommRead(port, chunk, size);
    state.last_port_result = n;
    if (n <= 0) continue;
    const size_t before = got.size();
    echo.Feed(chunk.data(), static_cast<size_t>(n), got);
    held = echo.Settled() ? 0 : held + static_cast<size_t>(n) - (got.size() - before);
    last_input = host::Now();
  }
}

int32_t RunSeed(int16_t port, const Bytes& frame, const CommandDescriptor& command, double time_limit,
                const ExchangeMode& mode, ExchangeState& state, Bytes& reply) {
  const bool counted = command.completion == Completion::Counted;
  Bytes buffer(counted ? static_cast<size_t>(command.buffer_last_index + 1) : 0, 0);
  int64_t received = 0;
  Bytes single_read;  // the single-read rule reads into an array of its own
  EchoFilter echo(mode.echo ? &frame : nullptr);
  Bytes kept;
  ReplyWatch watch(port, frame, command, mode, state);
  Bytes framed;  // what the frame check looks at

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
    kept.clear();
    echo.Feed(target.data(), static_cast<size_t>(got), kept);

    if (counted) {
      // Every byte taken off the line is counted; those beyond the buffer are not kept.
      for (uint8_t b : kept) {
        if (received < static_cast<int64_t>(buffer.size())) buffer[static_cast<size_t>(received)] = b;
        ++received;
      }
    }
    if (watch.Framing()) {
      framed.insert(framed.end(), kept.begin(), kept.end());
      if (echo.Settled() && watch.Whole(framed)) {
        reply = Shape(command, framed);
        return 0;
      }
      if (watch.Framing()) continue;
    }
    if (counted) {
      if (IsReplyLength(command, received)) {
        reply = buffer;
        return 0;
      }
    } else if (IsReplyLength(command, static_cast<int64_t>(kept.size()))) {
      reply = Shape(command, kept);
      return 0;
    }
  }
}

}  // namespace

void Delay(double seconds) {
  const double start = host::Now();
  while (std::fabs(host::Now() - start) < seconds) {
    host::Sleep(0.1);
    host::PumpMessages();
  }
}

int32_t SendRequest(int16_t port, const Bytes& frame, const ExchangeMode& mode, double time_limit,
                    ExchangeState& state) {
  // A line left idle by a whole reply, with nothing come since, is known quiet; any
  // other needs to show it is (a late reply may still be on its way).
  const bool known_quiet = state.quiet_port == port && serial::CommWaitInput(port, 0) == 0;
  state.quiet_port = 0;
  if (mode.fast && !known_quiet &&
      !DrainUntilQuiet(port, GapOf(port, mode), host::Now() + std::max(time_limit, 0.0), state)) {
    state.outcome = Outcome::LineBusy;
    return state.last_port_result = -1;
  }
  state.last_port_result = serial::CommFlush(port);
  state.last_port_result = serial::CommSetLine(port, serial::LINE_RTS, true);
  state.last_port_result = serial::CommSetLine(port, serial::LINE_DTR, true);
  state.last_port_result = serial::CommWrite(port, frame);
  state.outcome = Outcome::NoReply;
  state.write_error.clear();
  state.refusal.clear();
  if (state.last_port_result != static_cast<int32_t>(frame.size())) {
    state.outcome = Outcome::WriteFailed;
    serial::CommGetError(state.write_error);
  }
  return state.last_port_result;
}

int32_t RunExchange(int16_t port, const Bytes& frame, const CommandDescriptor& command, double time_limit,
                    const ExchangeMode& mode, ExchangeState& state, Bytes& reply) {
  const double start = host::Now();
  // A time limit of 0 or less still gives the line one pass wait to answer.
  const double window = std::max(time_limit, command.pass_wait);
  SendRequest(port, frame, mode, window, state);
  if (state.outcome == Outcome::LineBusy) return -1;

  int32_t result = -1;
  if (!mode.fast) {
    result = RunSeed(port, frame, command, time_limit, mode, state, reply);
  } else if (state.outcome != Outcome::WriteFailed) {
    // A request that did not go out gets no answer worth waiting for.
    Bytes got;
    if (CollectFast(port, frame, command, start + window, GapOf(port, mode), CharacterTime(port), mode, state, got)) {
      reply = Shape(command, got);
      result = 0;
      state.quiet_port = port;
    }
  }
  if (result == 0) state.outcome = Outcome::Reply;
  return result;
}

int32_t LookOnce(int16_t port, const Bytes& frame, const CommandDescriptor& command, const ExchangeMode& mode,
                 ExchangeState& state, Bytes& got) {
  const double start = host::Now();
  SendRequest(port, frame, mode, command.pass_wait, state);
  if (state.outcome == Outcome::LineBusy) return -1;
  Bytes bytes;
  if (mode.fast) {
    if (CollectFast(port, frame, command, start + command.pass_wait, GapOf(port, mode), CharacterTime(port), mode,
                    state, bytes)) {
      state.quiet_port = port;
    }
  } else {
    Delay(command.pass_wait);
    Bytes chunk;
    int32_t size = kReadRequest;
    const int32_t n = serial::CommRead(port, chunk, size);
    state.last_port_result = n;
    if (n < 0) return -1;
    EchoFilter echo(mode.echo ? &frame : nullptr);
    echo.Feed(chunk.data(), static_cast<size_t>(n), bytes);
  }
  if (bytes.empty()) return 0;
  got = bytes;
  got.push_back(0);
  if (IsExactReplyLength(command, bytes.size())) state.outcome = Outcome::Reply;
  return static_cast<int32_t>(bytes.size());
}

}  // namespace rivo::protocol
