// A pseudo-terminal for tests of the real serial path: the control opens the slave
// side by its path (through RIVO_COM<n>), the test plays the machines on the master side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/hex_bytes.h"
#include "control/serial/port_variables.h"

namespace rivo::testkit {

class PtyPair {
 public:
  PtyPair();  // throws std::runtime_error when no pseudo-terminal can be made
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slave_path_; }
  int MasterFd() const { return master_; }

  // Writes bytes as the machine's answer.
  void Write(const std::vector<uint8_t>& bytes);
  // Reads what the control sent: waits up to timeout_ms for the first byte, then
  // takes bytes until the line has been quiet for quiet_ms.
  std::vector<uint8_t> Read(int timeout_ms = 2000, int quiet_ms = 50);

 private:
  int master_ = -1;
  int slave_keepalive_ = -1;  // keeps the line up while the control closes and reopens it
  std::string slave_path_;
};

// Sets RIVO_COM<n> to a path for the life of the object, and restores the old value.
class ScopedComEnv : public ScopedEnv {
 public:
  ScopedComEnv(int port, const std::string& path) : ScopedEnv(serial::PortVariable(port), path) {}
};

}  // namespace rivo::testkit
