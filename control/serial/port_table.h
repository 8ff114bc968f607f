// The link's shared state: the table of ports 1..255 and the lock that guards it
// and the error record. Internal to the serial link.
#pragma once

#include <mutex>

#include "control/serial/platform.h"

namespace rivo::serial {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 255;

struct CommPort {
  Handle handle = kInvalidHandle;  // the last handle the open call gave; invalid again once closed
  bool open = false;               // set as soon as the device is open, before it is configured
  LineState dcb;                   // line settings read from the device, then changed and written back
};

// Proof that the caller holds CommMutex(); every function below that reads or
// changes shared state asks for one.
using CommLock = std::unique_lock<std::mutex>;

std::mutex& CommMutex();

inline bool IsPortNumber(int port) { return port >= kFirstPort && port <= kLastPort; }

// The record of a port number in 1..255.
CommPort& PortRecord(const CommLock& held, int port);

}  // namespace rivo::serial
