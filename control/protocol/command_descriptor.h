// A device command described as data: what the exchange cycle needs to run it.
// Every device method of the control is one row of the command table
// (commands.h) plus the encoding of its arguments and the decoding of its reply.
#pragma once

#include <cstdint>

namespace rivo::protocol {

enum class Completion {
  // Every byte read is appended to a reply buffer and counted; the reply is complete
  // when the count is a multiple of a reply length. A reply may come in pieces.
  Counted,
  // The reply is complete when one read finds exactly a reply length waiting.
  SingleRead,
  // The frame is sent and nothing is awaited.
  SendOnly,
};

struct CommandDescriptor {
  const char* method;   // the control's member that sends it
  uint8_t code;         // command code, frame byte 6
  uint8_t data_length;  // N, the number of data bytes; a request with other data is not sent
  double pass_wait;     // seconds slept before each read
  Completion completion;
  int reply_length;       // K
  int alt_reply_length;   // a second accepted length (0: none)
  int buffer_last_index;  // U: the counted reply buffer holds indices 0..U
  int fixed_time_limit;   // seconds; 0 means the control's Delaytime
};

}  // namespace rivo::protocol
