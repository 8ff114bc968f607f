// The few socket operations the network backend needs, over the system's sockets:
// BSD sockets on POSIX systems (posix/), Winsock on Windows (windows/). Each
// returns 0 or the system's error number (errno; WSAGetLastError() on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rivo::serial::net {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// Error numbers the backend finds itself, in the system's numbering.
extern const int kErrorConnectionLost;  // the device server closed the connection
extern const int kErrorUnresolved;      // the host name is not known
extern const int kErrorProtocol;        // the server broke the Telnet protocol or refused the COM-port option

// Resolves `host` and connects to it within `timeout_ms` in all (a name lookup
// that takes longer is abandoned), trying each address the name has. The socket
// comes back non-blocking with Nagle's delay off: a request goes out the moment it
// is written. On failure `why` says what went wrong in a few words ("connection
// refused", "no answer within 5 s").
int Connect(const std::string& host, uint16_t port, uint32_t timeout_ms, Socket& socket, std::string& why);

// Sends all `count` bytes, waiting for room no longer than `timeout_ms` (0: no
// limit); `sent` holds what went out. kErrorTimedOut (system_errors.h) when time ran out.
int Send(Socket socket, const uint8_t* data, size_t count, uint32_t timeout_ms, size_t& sent);

// Takes up to `capacity` bytes that are waiting, never waiting for more. `closed`
// tells that the peer ended the connection (nothing more will come).
int Receive(Socket socket, uint8_t* buffer, size_t capacity, size_t& got, bool& closed);

// Waits until the socket has something to take (bytes, or the peer's end) or
// `timeout_us` has passed; `readable` tells which.
int WaitReadable(Socket socket, uint32_t timeout_us, bool& readable);

void Close(Socket socket);

// The system's text for an error number, starting in lower case as it goes after
// "connect to HOST:PORT: ".
std::string ErrorText(int code);

}  // namespace rivo::serial::net
