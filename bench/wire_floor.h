// The least time one exchange can take on a wire: its request frame and its reply at
// 10 bits a byte, and the device's answer delay between them. The byte counts come
// from the command table, so a floor follows the protocol it measures.
#pragma once

#include "control/protocol/command_descriptor.h"
#include "control/protocol/frame.h"

namespace rivo::bench {

inline double ExchangeFloor(const protocol::CommandDescriptor& command, int baud, double answer_delay) {
  const size_t request = protocol::BuildFrame(1, command.code, Bytes(command.data_length)).size();
  return static_cast<double>(request + static_cast<size_t>(command.reply_length)) * 10.0 / baud + answer_delay;
}

}  // namespace rivo::bench
