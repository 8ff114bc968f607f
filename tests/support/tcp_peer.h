// A plain TCP peer on 127.0.0.1 for tests of network ports: it listens on a free
// port, takes the control's connection and reads and writes raw bytes, so a test
// can play a device server (or a hostile one) byte by byte. The same on every
// system; the connected socket is driven through the control's own socket
// operations, listening and accepting through the system's (posix/, windows/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/serial/socket_ops.h"

namespace rivo::testkit {

// Listening and accepting, per system.
serial::net::Socket ListenOnLoopback(int& port);
// The next connection waiting on `listener` within `timeout_ms`, or kNoSocket.
serial::net::Socket AcceptWithin(serial::net::Socket listener, int timeout_ms);

class TcpPeer {
 public:
  TcpPeer();
  ~TcpPeer();
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  int Port() const { return port_; }
  // "tcp://127.0.0.1:PORT" (or another scheme) for this peer.
  std::string Address(const std::string& scheme = "tcp") const;

  // Takes the next connection, dropping the one before; false when none came in time.
  bool Accept(int timeout_ms = 5000);
  // Reads until `count` bytes came or `timeout_ms` passed; what came.
  std::vector<uint8_t> Read(size_t count, int timeout_ms = 2000);
  // Everything that comes until the connection has been quiet for `quiet_ms`.
  std::vector<uint8_t> ReadQuiet(int quiet_ms = 100);
  void Send(const std::vector<uint8_t>& bytes);
  // Closes the connection taken (the control sees the server hang up).
  void Drop();
  // Stops listening: a connection attempt is refused from now on.
  void StopListening();

 private:
  serial::net::Socket listener_ = serial::net::kNoSocket;
  serial::net::Socket connection_ = serial::net::kNoSocket;
  int port_ = 0;
};

}  // namespace rivo::testkit
