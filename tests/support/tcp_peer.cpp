/*
 * A loopback TCP peer for tests. The constructor listens on a port chosen by ListenOnLoopback.
 * Accept then holds one connection at a time, and Read, ReadQuiet and Send drive it through the
 * serial::net socket operations. Drop and StopListening close their socket and set it back to
 * kNoSocket, and the destructor calls both.
 */
#include "tests/support/tcp_peer.h"

#include <chrono>
#include <stdexcept>

namespace rivo::testkit {

namespace net = serial::net;
using Clock = std::chrono::steady_clock;

TcpPeer::TcpPeer() {
  // ListenOnLoopback writes the chosen port into port_ through its reference argument.
  listener_ = ListenOnLoopback(port_);
  if (listener_ == net::kNoSocket) throw std::runtime_error("cannot listen on 127.0.0.1");
}

TcpPeer::~TcpPeer() {
  Drop();
  StopListening();
}

std::string TcpPeer::Address(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_);
}

bool TcpPeer::Accept(int timeout_ms) {
  // Any earlier connection is closed first, so only one is ever held.
  Drop();
  connection_ = AcceptWithin(listener_, timeout_ms);
  return connection_ != net::kNoSocket;
}

std::vector<uint8_t> TcpPeer::Read(size_t count, int timeout_ms) {
  std::vector<uint8_t> got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The loop ends when count bytes have come, the connection is gone, or the deadline has passed.
  while (got.size() < count && connection_ != net::kNoSocket) {
    // The time left is in microseconds, the unit these calls pass to WaitReadable.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    bool readable = false;
    // A failed or empty wait goes round again; the deadline check above is what ends the loop.
    if (net::WaitReadable(connection_, static_cast<uint32_t>(left), readable) != 0 || !readable) continue;
    uint8_t buffer[512];
    size_t n = 0;
    bool closed = false;
    // It asks for no more than is still missing, so the result never exceeds count. An error or
    // the far end closing ends the read with what came so far.
    if (net::Receive(connection_, buffer, std::min(sizeof buffer, count - got.size()), n, closed) != 0 || closed) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

std::vector<uint8_t> TcpPeer::ReadQuiet(int quiet_ms) {
  std::vector<uint8_t> got;
  for (;;) {
    bool readable = false;
    // Each wait restarts the quiet period, so the call returns only after quiet_ms with no data;
    // steady traffic keeps it reading.
    if (connection_ == net::kNoSocket ||
        net::WaitReadable(connection_, static_cast<uint32_t>(quiet_ms) * 1000, readable) != 0 || !readable) {
      return got;
    }
    uint8_t buffer[512];
    size_t n = 0;
    bool closed = false;
    if (net::Receive(connection_, buffer, sizeof buffer, n, closed) != 0 || closed) return got;
    got.insert(got.end(), buffer, buffer + n);
  }
}

void TcpPeer::Send(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  // The send is given 2000 ms, and any failure throws rather than returning a partial count.
  if (connection_ == net::kNoSocket || net::Send(connection_, bytes.data(), bytes.size(), 2000, sent) != 0) {
    throw std::runtime_error("the test peer could not send");
  }
}

void TcpPeer::Drop() {
  net::Close(connection_);
  connection_ = net::kNoSocket;
}

void TcpPeer::StopListening() {
  net::Close(listener_);
  listener_ = net::kNoSocket;
}

}  // namespace rivo::testkit
