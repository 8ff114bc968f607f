#include "control/serial/network_address.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace rivo::serial {
namespace {

constexpr std::string_view kSeparator = "://";

struct Scheme {
  std::string_view name;
  NetworkScheme scheme;
};
constexpr Scheme kSchemes[] = {{"tcp", NetworkScheme::kRaw}, {"rfc2217", NetworkScheme::kRfc2217}};

std::string Usage(std::string_view scheme) { return "write " + std::string(scheme) + "://HOST:PORT"; }

bool HostCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'; }

}  // namespace

std::string NetworkAddress::Endpoint() const {
  // A host holding a colon is an IPv6 literal and gets its brackets back, e.g. host ::1 and port
  // 4001 give "[::1]:4001".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool IsNetworkDevice(const std::string& device) {
  const size_t at = device.find(kSeparator);
  if (at == std::string::npos || at == 0) return false;
  // A scheme: a letter, then letters, digits, '+', '-', '.' (the rules of a URI).
  if (!std::isalpha(static_cast<unsigned char>(device[0]))) return false;
  for (size_t i = 1; i < at; ++i) {
    const char c = device[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::variant<NetworkAddress, std::string> ParseNetworkAddress(const std::string& device) {
  const size_t at = device.find(kSeparator);
  if (!IsNetworkDevice(device)) return "not a network address: " + Usage("tcp") + " or " + Usage("rfc2217");
  std::string scheme_name = device.substr(0, at);
  for (char& c : scheme_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  NetworkAddress address;
  bool known = false;
  for (const Scheme& s : kSchemes) {
    if (s.name == scheme_name) address.scheme = s.scheme, known = true;
  }
  if (!known) return "unknown scheme \"" + device.substr(0, at) + "\": " + Usage("tcp") + " or " + Usage("rfc2217");
  const std::string usage = Usage(scheme_name);

  std::string_view rest = std::string_view(device).substr(at + kSeparator.size());
  for (char c : rest) {
    if (std::isspace(static_cast<unsigned char>(c))) return "a space in the address: " + usage;
    if (std::iscntrl(static_cast<unsigned char>(c))) return "a control character in the address: " + usage;
  }
  if (rest.find('/') != std::string_view::npos || rest.find('@') != std::string_view::npos ||
      rest.find('?') != std::string_view::npos) {
    return "only a host and a port may follow \"" + scheme_name + "://\": " + usage;
  }
  std::string_view port_text;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return "an IPv6 address without its closing ']': " + usage;
    // close - 1 takes what lies between the brackets; "[]:80" gives an empty host, which is
    // refused below as no host.
    address.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.starts_with(':')) return "no port: " + usage;
    port_text = rest.substr(1);
    for (char c : address.host) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        return "\"" + address.host + "\" is not an IPv6 address: " + usage;
      }
    }
  } else {
    // The last colon splits host from port, so an IPv6 address without brackets, e.g. "1::2:80",
    // leaves colons in the host "1::2" and fails the character check.
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return "no port: " + usage;
    address.host = std::string(rest.substr(0, colon));
    port_text = rest.substr(colon + 1);
    for (char c : address.host) {
      if (!HostCharacter(c)) return "\"" + address.host + "\" is not a host name or address: " + usage;
    }
  }
  if (address.host.empty()) return "no host: " + usage;
  if (port_text.empty()) return "no port: " + usage;
  int port = 0;
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars into an int accepts a leading minus, so "-5" parses and is caught by the range
  // check below; a number too large for int is reported as out of range here.
  if (ec == std::errc::result_out_of_range) return "port " + std::string(port_text) + " is outside 1..65535";
  if (ec != std::errc() || end != port_text.data() + port_text.size()) {
    return "port \"" + std::string(port_text) + "\" is not a number: " + usage;
  }
  if (port < 1 || port > 65535) return "port " + std::to_string(port) + " is outside 1..65535";
  address.port = static_cast<uint16_t>(port);
  return address;
}

std::optional<std::string> NetworkAddressProblem(const std::string& device) {
  if (!IsNetworkDevice(device)) return std::nullopt;
  auto parsed = ParseNetworkAddress(device);
  if (auto* why = std::get_if<std::string>(&parsed)) return *why;
  return std::nullopt;
}

}  // namespace rivo::serial
