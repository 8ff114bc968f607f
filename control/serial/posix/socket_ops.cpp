// Socket operations of the network backend over BSD sockets.

#include "control/serial/socket_ops.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "control/serial/bounded_call.h"
#include "control/serial/system_errors.h"

namespace rivo::serial::net {

const int kErrorConnectionLost = ECONNRESET;
const int kErrorUnresolved = EHOSTUNREACH;
const int kErrorProtocol = EPROTO;

namespace {

using Clock = std::chrono::steady_clock;

struct Lookup {
  int rc = 0;
  std::shared_ptr<addrinfo> list;
};

Lookup Resolve(const std::string& host, uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  Lookup l;
  l.rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (l.rc == 0) l.list.reset(found, ::freeaddrinfo);
  return l;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Polls one descriptor for `events` until the deadline; a signal does not end the wait.
int PollUntil(int fd, short events, Clock::time_point deadline, short& revents) {
  revents = 0;
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (r >= 0) {
      revents = p.revents;
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int Connect(const std::string& host, uint16_t port, uint32_t timeout_ms, Socket& socket, std::string& why) {
  socket = kNoSocket;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string seconds = std::to_string((timeout_ms + 999) / 1000) + " s";
  auto found = LookUpWithin<Lookup>(std::chrono::milliseconds(timeout_ms), [=](bool numeric_only) {
    return Resolve(host, port, numeric_only ? AI_NUMERICHOST : 0);
  });
  if (!found) {
    why = "the name " + host + " was not found within " + seconds;
    return kErrorUnresolved;
  }
  const Lookup& l = *found;
  if (l.rc != 0) {
    why = l.rc == EAI_SYSTEM ? ErrorText(errno) : "the name " + host + " is not known (" + ::gai_strerror(l.rc) + ")";
    return kErrorUnresolved;
  }
  int err = ETIMEDOUT;
  for (const addrinfo* a = l.list.get(); a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    // A non-blocking connect returns at once (EINPROGRESS); the socket turns
    // writable when it is done, and SO_ERROR then tells how it ended.
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      short revents = 0;
      r = -1;
      if ((err = PollUntil(fd, POLLOUT, deadline, revents)) == 0) {
        socklen_t len = sizeof err;
        if (revents == 0) {
          err = ETIMEDOUT;
        } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
          err = errno;
        } else if (err == 0) {
          r = 0;
        }
      }
    } else if (r != 0) {
      err = errno;
    }
    if (r == 0) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // A server that vanishes without closing (power cut, cable pulled) would
      // otherwise keep the connection "up" for many minutes: a request it does not
      // acknowledge within 20 s, or an idle connection that stops answering probes,
      // ends it, and the next exchange connects again.
      const int user_timeout_ms = 20000, idle_s = 10, interval_s = 5, probes = 3;
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
      ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
      socket = fd;
      return 0;
    }
    ::close(fd);
    if (Clock::now() >= deadline) break;
  }
  why = err == ETIMEDOUT ? "no answer within " + seconds : ErrorText(err);
  return err;
}

int Send(Socket socket, const uint8_t* data, size_t count, uint32_t timeout_ms, size_t& sent) {
  sent = 0;
  const int fd = static_cast<int>(socket);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (sent < count) {
    // MSG_NOSIGNAL: a connection the server has closed fails the call (EPIPE)
    // instead of ending the process with SIGPIPE.
    const ssize_t n = ::send(fd, data + sent, count - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (timeout_ms > 0 && Clock::now() >= deadline) return kErrorTimedOut;
    short revents = 0;
    const auto until = timeout_ms > 0 ? deadline : Clock::now() + std::chrono::seconds(1);
    if (int err = PollUntil(fd, POLLOUT, until, revents)) return err;
  }
  return 0;
}

int Receive(Socket socket, uint8_t* buffer, size_t capacity, size_t& got, bool& closed) {
  got = 0;
  closed = false;
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(socket), buffer, capacity, MSG_DONTWAIT);
    if (n > 0) {
      // Acknowledge at once rather than after Linux's delayed-ACK wait (up to 40 ms):
      // a device server that sends with Nagle's algorithm on holds the rest of a
      // reply until the first part is acknowledged. The kernel clears the flag
      // again by itself, so it is set after every read.
      const int on = 1;
      ::setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      got = static_cast<size_t>(n);
      return 0;
    }
    if (n == 0) {
      closed = capacity > 0;
      return 0;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
  }
}

int WaitReadable(Socket socket, uint32_t timeout_us, bool& readable) {
  readable = false;
  const auto ns = std::chrono::nanoseconds(std::chrono::microseconds(timeout_us));
  timespec wait{static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
  pollfd p{static_cast<int>(socket), POLLIN, 0};
  const int r = ::ppoll(&p, 1, &wait, nullptr);
  if (r < 0) return errno == EINTR ? 0 : errno;  // a signal: the caller asks again
  // POLLHUP or POLLERR: the next Receive tells the end or the error.
  readable = r > 0;
  return 0;
}

void Close(Socket socket) {
  if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

std::string ErrorText(int code) {
  char buffer[256] = {};
  std::string text = ::strerror_r(code, buffer, sizeof buffer);  // GNU variant: returns the text
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace rivo::serial::net
