// How the exchange cycle waits for a reply, and what it takes as one.
//
// Seed timing (the default) sleeps each command's fixed pass wait before every
// read, so a record costs 0.1 s and a parameter command 0.3 s whatever the line
// could do, and takes any multiple of a reply length as a reply.
//
// Fast mode waits on the port instead and takes a reply as soon as exactly one
// accepted reply length has arrived and the line has then been idle for the frame
// gap. The gap is what keeps a 49-byte parameter block from being taken at 47
// bytes; the exact length is what keeps a stream of noise from ever completing.
// Before each request it drains what an earlier, failed exchange still has coming
// (a late reply) until the line has been idle for the gap, so a late reply to one
// position is never taken as the reply to the next. Time limits, results and the
// host's message pump (at least every 50 ms) are those of seed timing.
//
// Trade-offs: fast mode makes every exchange wait at least one gap after the last
// byte, and it refuses replies that seed timing accepts (two replies back to back,
// a reply followed by noise). A gap shorter than the device's real pauses inside a
// reply cuts the reply short; see FrameGapSeconds.
//
// Echo suppression drops a leading exact copy of the request before reply bytes
// are counted, in either timing: a two-wire RS-485 adapter hears its own request.
// A copy that differs in any byte is no copy; its bytes count as the reply's.
//
// The frame check (reply_frame.h) reads replies as frames: stray bytes before a
// header are dropped, a reply is whole when its own length byte says so (no gap is
// waited for), and one whose end or check bytes are wrong is refused. Automatic
// (the default in fast mode) uses it on a port once a reply has come as a good
// frame; seed timing leaves it off unless it is asked for.
#pragma once

#include <cstdint>

namespace rivo::protocol {

enum class FrameCheck : int32_t {
  kDefault = 0,    // automatic in fast mode, off in seed timing
  kOn = 1,         // every reply must be a good frame
  kOff = 2,        // replies are taken by their length alone
  kAutomatic = 3,  // frames once the port has shown that its replies are frames
};

// A FrameCheck value a caller may set (0..3).
bool IsFrameCheck(int32_t value);

struct ExchangeMode {
  bool fast = false;
  bool echo = false;
  int32_t gap_ms = 0;  // 0 or less: automatic (FrameGapSeconds)
  FrameCheck frame_check = FrameCheck::kDefault;

  // The frame check this mode runs with: kOn, kOff or kAutomatic.
  FrameCheck EffectiveFrameCheck() const;
};

// The mode an exchange on `port` runs with: the control's own, with what the
// environment switches on for that port for every control of the process:
//   RIVO_COM<n>_FAST=1     fast mode
//   RIVO_COM<n>_ECHO=1     echo suppression
//   RIVO_COM<n>_GAP_MS=ms  the frame gap, when the control sets none
//   RIVO_COM<n>_FRAME_CHECK=1|2|3  the frame check (on, off, automatic), when the control sets none
// A variable that is unset, empty or "0" switches nothing on.
ExchangeMode ModeForPort(const ExchangeMode& control, int port);

// The idle time in seconds that ends a reply: the mode's gap when it sets one,
// else the larger of 3.5 character times and the device's input latency (a USB
// adapter may hold received bytes for its latency timer and pass them on later).
double FrameGapSeconds(const ExchangeMode& mode, double character_seconds, double input_latency_seconds);

}  // namespace rivo::protocol
