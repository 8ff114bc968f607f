// The serial link's backend for ports that are network addresses (network_address.h):
// a connection to a serial device server stands where a device file would. Raw TCP
// passes the bytes as they are; RFC 2217 wraps them in Telnet and sets the far line
// (rate, framing, purge, RTS/DTR) with COM-port messages.
//
// What a network port does where a local one would touch the device:
//   - Open connects, bounded by kConnectTimeoutMs (resolving the name included);
//   - SetLineState sends the line settings (RFC 2217) and waits, as long again, for
//     the server to confirm the rate; on raw TCP the server's own settings stand;
//   - Purge throws away what has come and not been read, and asks the server to
//     drop what it took off the line and has not sent yet (RFC 2217: the message
//     goes out with the next write, ahead of its bytes);
//   - SetModemLine sends RTS/DTR/BREAK changes (RFC 2217); raw TCP has no modem lines
//     to reach, and the call succeeds with nothing to do;
//   - QueryStatus, Read and WaitForInput see the line's bytes only, Telnet removed.
// A connection that drops fails the call that finds it, with the reason; the next
// Purge or Write (the start of the next exchange) connects again, once, and if that
// fails the port is Gone until a later attempt succeeds. Line bytes that came before
// the drop are still read first.
#pragma once

#include <optional>
#include <string>

#include "control/serial/platform.h"

namespace rivo::serial {

// How long a connection may take, name lookup included: a host that is off or a
// port that is filtered fails after this, never hangs the caller. The same bound
// holds for the server's confirmation of the line settings.
inline constexpr uint32_t kConnectTimeoutMs = 5000;

// How long a device server may hold bytes it took off the line before they reach
// us: it packs them into segments for a few character times (ser2net's default
// bound is 20 ms).
inline constexpr uint32_t kNetworkInputLatencyUs = 20000;

class NetworkPlatform : public Platform {
 public:
  // Connects to the address `device` (tcp://HOST:PORT or rfc2217://HOST:PORT).
  virtual int OpenAddress(const std::string& device, Handle& handle) = 0;
  // The text of the calling thread's last failure of this backend when it failed
  // with `code` (naming the address: "connect to 10.0.0.5:4001: connection
  // refused"), taken once; nothing otherwise.
  virtual std::optional<std::string> TakeFailureText(int code) = 0;
  // Drops the calling thread's failure text: another backend's failure follows.
  virtual void ForgetFailure() = 0;
};

NetworkPlatform& TheNetworkPlatform();

}  // namespace rivo::serial
