// Socket operations of the network backend over Winsock.

#include "control/serial/socket_ops.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "control/host/windows/system_error_text.h"
#include "control/serial/bounded_call.h"
#include "control/serial/system_errors.h"

namespace rivo::serial::net {

// kErrorProtocol is a Win32 code rather than a Winsock one; ErrorText turns either kind into text
// through the same system call.
const int kErrorConnectionLost = WSAECONNRESET;
const int kErrorUnresolved = WSAHOST_NOT_FOUND;
const int kErrorProtocol = ERROR_INVALID_DATA;

namespace {

using Clock = std::chrono::steady_clock;

// Winsock needs starting once per process before any other call.
int Started() {
  // A function-local static is initialised once, even with several threads calling; the stored
  // result means a failed start returns the same error on each later call without trying again.
  static const int result = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

// INVALID_SOCKET is all ones, which reads back as kNoSocket (-1) in a Socket.
SOCKET Raw(Socket s) { return static_cast<SOCKET>(s); }

struct Lookup {
  int rc = 0;
  // The freeaddrinfo deleter frees the list with the last copy, so a Lookup can be returned by
  // value.
  std::shared_ptr<addrinfo> list;
};

Lookup Resolve(const std::string& host, uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  Lookup l;
  l.rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  // On failure `found` is not owned, so the list stays empty.
  if (l.rc == 0) l.list.reset(found, freeaddrinfo);
  return l;
}

timeval Until(Clock::time_point deadline) {
  // A deadline already past gives zero, so select polls once; 2,500,000 us left gives {2, 500000}.
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (us < 0) us = 0;
  return timeval{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
}

// select() on one socket; `write`: for room to send (and a finished connect).
int Select(SOCKET s, bool write, timeval wait, bool& ready) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(s, &failed);
  // Winsock ignores the first argument. A failed non-blocking connect shows up in the error set,
  // so `ready` is also true then, and the caller tells the two apart through SO_ERROR.
  const int r = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &wait);
  if (r == SOCKET_ERROR) return WSAGetLastError();
  ready = r > 0;
  return 0;
}

}  // namespace

int Connect(const std::string& host, uint16_t port, uint32_t timeout_ms, Socket& socket, std::string& why) {
  socket = kNoSocket;
  if (int err = Started()) {
    why = ErrorText(err);
    return err;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Rounded up for the message: 1500 ms reads "2 s".
  const std::string seconds = std::to_string((timeout_ms + 999) / 1000) + " s";
  // [=] copies host and port into the lambda rather than referring to this call's frame.
  auto found = LookUpWithin<Lookup>(std::chrono::milliseconds(timeout_ms), [=](bool numeric_only) {
    return Resolve(host, port, numeric_only ? AI_NUMERICHOST : 0);
  });
  if (!found) {
    why = "the name " + host + " was not found within " + seconds;
    return kErrorUnresolved;
  }
  const Lookup& l = *found;
  if (l.rc != 0) {
    why = "the name " + host + " is not known (" + ErrorText(l.rc) + ")";
    return kErrorUnresolved;
  }
  // The error reported is that of the last address tried; WSAETIMEDOUT stands when none is tried.
  int err = WSAETIMEDOUT;
  for (const addrinfo* a = l.list.get(); a != nullptr; a = a->ai_next) {
    SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
      err = WSAGetLastError();
      continue;
    }
    u_long non_blocking = 1;
    // The socket stays non-blocking after connecting, which Send and Receive rely on.
    ioctlsocket(s, FIONBIO, &non_blocking);
    // A non-blocking connect answers WSAEWOULDBLOCK; select() then reports the
    // socket writable once connected, or in its error set when it failed.
    bool connected = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
    if (!connected) {
      err = WSAGetLastError();
      if (err == WSAEWOULDBLOCK) {
        bool ready = false;
        err = Select(s, true, Until(deadline), ready);
        if (err == 0) {
          int so_error = 0;
          int len = sizeof so_error;
          // SO_ERROR holds the reason a connect failed when select flagged the error set.
          getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
          if (!ready) {
            err = WSAETIMEDOUT;
          } else if (so_error != 0) {
            err = so_error;
          } else {
            connected = true;
          }
        }
      }
    }
    if (connected) {
      BOOL on = TRUE;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      socket = static_cast<Socket>(s);
      return 0;
    }
    closesocket(s);
    // Every address shares the one deadline; once it has passed, the rest are not tried.
    if (Clock::now() >= deadline) break;
  }
  why = err == WSAETIMEDOUT ? "no answer within " + seconds : ErrorText(err);
  return err;
}

int Send(Socket socket, const uint8_t* data, size_t count, uint32_t timeout_ms, size_t& sent) {
  sent = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (sent < count) {
    // send takes an int length, so each call is capped at 1 MiB.
    const int chunk = static_cast<int>(std::min<size_t>(count - sent, 1 << 20));
    const int n = send(Raw(socket), reinterpret_cast<const char*>(data + sent), chunk, 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    const int err = WSAGetLastError();
    if (err != WSAEWOULDBLOCK) return err;
    // Only reached when the socket had no room for anything.
    if (timeout_ms > 0 && Clock::now() >= deadline) return kErrorTimedOut;
    bool ready = false;
    // With no limit the wait goes in one-second slices and the loop tries again.
    const auto until = timeout_ms > 0 ? deadline : Clock::now() + std::chrono::seconds(1);
    if (int e = Select(Raw(socket), true, Until(until), ready)) return e;
  }
  return 0;
}

int Receive(Socket socket, uint8_t* buffer, size_t capacity, size_t& got, bool& closed) {
  got = 0;
  closed = false;
  const int n =
      recv(Raw(socket), reinterpret_cast<char*>(buffer), static_cast<int>(std::min<size_t>(capacity, 1 << 20)), 0);
  if (n > 0) {
    got = static_cast<size_t>(n);
    return 0;
  }
  if (n == 0) {
    // recv also returns 0 for an empty buffer, so only with room to read does 0 mean the peer has
    // ended.
    closed = capacity > 0;
    return 0;
  }
  const int err = WSAGetLastError();
  // WSAEWOULDBLOCK means nothing is waiting: got stays 0 and no error is returned.
  return err == WSAEWOULDBLOCK ? 0 : err;
}

int WaitReadable(Socket socket, uint32_t timeout_us, bool& readable) {
  readable = false;
  // Example: 1,500,000 us is {1, 500000}.
  timeval wait{static_cast<long>(timeout_us / 1000000), static_cast<long>(timeout_us % 1000000)};
  return Select(Raw(socket), false, wait, readable);
}

void Close(Socket socket) {
  if (socket != kNoSocket) closesocket(Raw(socket));
}

std::string ErrorText(int code) {
  std::string text = host::SystemErrorText(static_cast<unsigned long>(code));
  // FormatMessage's texts end in a full stop, which does not go inside a sentence.
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  // Lower case so the text reads on after "connect to HOST:PORT: ".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace rivo::serial::net
