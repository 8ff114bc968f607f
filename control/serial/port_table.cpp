#include "control/serial/port_table.h"

#include <array>

namespace rivo::serial {
namespace {
std::array<CommPort, kLastPort> g_ports;  // all closed at start
}  // namespace

std::mutex& CommMutex() {
  static std::mutex mu;
  return mu;
}

CommPort& PortRecord(const CommLock&, int port) { return g_ports[static_cast<size_t>(port - kFirstPort)]; }

}  // namespace rivo::serial
