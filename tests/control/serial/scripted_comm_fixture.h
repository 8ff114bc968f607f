// A fixture for serial-link tests over the scripted backend and the virtual clock:
// every port a test opens through Open() is closed again when the test ends, so
// the process-wide port table is left as it was found.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/serial/comm.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace rivo::testkit {

// The device name a host builds for a port number.
inline std::string ComName(int port) { return (port < 10 ? "COM" : "\\\\.\\COM") + std::to_string(port); }

inline constexpr const char* kSettings9600 = "baud=9600 parity=N data=8 stop=1";

class ScriptedComm : public ::testing::Test {
 protected:
  void TearDown() override {
    port.fail_close_errno = 0;
    for (int p : opened_) serial::CommClose(p);
  }

  int32_t Open(int p, const std::string& settings = kSettings9600) {
    opened_.push_back(p);
    return serial::CommOpen(p, ComName(p), settings);
  }

  static std::string ErrorText() {
    std::string text;
    serial::CommGetError(text);
    return text;
  }

  ScriptedPort port;
  ScopedPlatform use_{&port};
  VirtualTime time;

 private:
  std::vector<int> opened_;
};

}  // namespace rivo::testkit
