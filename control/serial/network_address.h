// Ports that are network addresses: a serial line behind a device server, written
// where a device path goes (RIVO_COM<n>, a site's `device`, `rivo exec --device`):
//   tcp://HOST:PORT      raw bytes; the device server owns the line settings
//   rfc2217://HOST:PORT  Telnet with the COM-port option: the control sets the
//                        line's rate and framing, purges and raises RTS/DTR remotely
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace rivo::serial {

enum class NetworkScheme { kRaw, kRfc2217 };

struct NetworkAddress {
  NetworkScheme scheme = NetworkScheme::kRaw;
  std::string host;  // without brackets
  uint16_t port = 0;
  bool operator==(const NetworkAddress&) const = default;

  // "HOST:PORT" as messages name the far end ("[::1]:4001" for IPv6).
  std::string Endpoint() const;
};

// True when `device` is written as an address ("SCHEME://..."), whether or not it
// is a good one; a device path never is.
bool IsNetworkDevice(const std::string& device);

// The address `device` writes, or what is wrong with it ("no port: write
// tcp://HOST:PORT"). Only for a text IsNetworkDevice accepts.
std::variant<NetworkAddress, std::string> ParseNetworkAddress(const std::string& device);

// What is wrong with a device text: nothing for a path and for a good address.
std::optional<std::string> NetworkAddressProblem(const std::string& device);

}  // namespace rivo::serial
