// Listening and accepting for the test TCP peer, over Winsock (started by the
// control's first connection attempt, or here).

#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/tcp_peer.h"

namespace rivo::testkit {

serial::net::Socket ListenOnLoopback(int& port) {
  // A function-local static runs WSAStartup once per process and keeps its result, so a failed
  // start makes every later call return kNoSocket.
  static const int started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return serial::net::kNoSocket;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port stays zero so the system picks a free one, which getsockname reads back below.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  // Short-circuit order: each step runs only if the one before succeeded.
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    return serial::net::kNoSocket;
  }
  port = ntohs(a.sin_port);
  return static_cast<serial::net::Socket>(s);
}

serial::net::Socket AcceptWithin(serial::net::Socket listener, int timeout_ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(static_cast<SOCKET>(listener), &set);
  // For example, 2500 ms splits into 2 seconds and 500000 microseconds.
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // Winsock ignores select's first argument; zero means the wait timed out and a negative value
  // means an error.
  if (select(0, &set, nullptr, nullptr, &wait) <= 0) return serial::net::kNoSocket;
  SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return serial::net::kNoSocket;
  u_long non_blocking = 1;
  // The accepted socket is made non-blocking.
  ioctlsocket(s, FIONBIO, &non_blocking);
  return static_cast<serial::net::Socket>(s);
}

}  // namespace rivo::testkit
