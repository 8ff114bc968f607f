// Listening and accepting for the test TCP peer, over BSD sockets.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/tcp_peer.h"

namespace rivo::testkit {

// Binds loopback port 0 so the kernel picks the port, listens with a backlog of 4 and reports the
// port through `port`. Any failing step closes the socket and returns kNoSocket, leaving `port`
// untouched.
serial::net::Socket ListenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return serial::net::kNoSocket;
  }
  port = ntohs(a.sin_port);
  return fd;
}

// Waits up to timeout_ms for a pending connection. The accepted socket is non-blocking and
// close-on-exec, and a timeout or failure gives kNoSocket.
serial::net::Socket AcceptWithin(serial::net::Socket listener, int timeout_ms) {
  pollfd p{static_cast<int>(listener), POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return serial::net::kNoSocket;
  const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  return fd < 0 ? serial::net::kNoSocket : fd;
}

}  // namespace rivo::testkit
