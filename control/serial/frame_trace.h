// A trace of the frames on the line, for looking at what a real controller said.
//
// When the environment variable RIVO_TRACE names a file, every write and every read
// that brought bytes appends one line to it:
//   <monotonic ms, 3 decimals> <port> <TX|RX> <count> <bytes in upper-case hex>
// e.g. "81234.567 3 TX 11 96 34 55 88 01 FF 35 00 00 00 83". The variable is read
// once, at the first frame; with it unset a frame costs one atomic load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rivo::serial {

enum class Direction { Tx, Rx };

// Appends one line when tracing is on.
void TraceFrame(int port, Direction direction, const uint8_t* bytes, size_t count);

// Forgets the setting and the open file; the next frame reads RIVO_TRACE again.
// For hosts and tests that change the variable after the first frame.
void ReloadTraceSetting();

}  // namespace rivo::serial
