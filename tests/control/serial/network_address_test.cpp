// Network addresses written where a device path goes: the good ones and what is
// said about each bad one.

#include "control/serial/network_address.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace rivo::serial {
namespace {

// Each good text must pass all three checks together: it counts as a network device, parses to the
// expected scheme, host and port, and has no problem reported.
TEST(NetworkAddress, GoodAddressesGiveSchemeHostAndPort) {
  struct Case {
    std::string text;
    NetworkAddress address;
    std::string endpoint;
  };
  const std::vector<Case> cases = {
      {"tcp://10.0.0.5:4001", {NetworkScheme::kRaw, "10.0.0.5", 4001}, "10.0.0.5:4001"},
      {"rfc2217://10.0.0.5:4002", {NetworkScheme::kRfc2217, "10.0.0.5", 4002}, "10.0.0.5:4002"},
      {"TCP://line-a.campus.example:1", {NetworkScheme::kRaw, "line-a.campus.example", 1}, "line-a.campus.example:1"},
      {"rfc2217://[::1]:65535", {NetworkScheme::kRfc2217, "::1", 65535}, "[::1]:65535"},
      {"tcp://dev_server_3:7000", {NetworkScheme::kRaw, "dev_server_3", 7000}, "dev_server_3:7000"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsNetworkDevice(c.text)) << c.text;
    const auto parsed = ParseNetworkAddress(c.text);
    // ASSERT ends this case before std::get<NetworkAddress> could throw. The streamed message runs
    // only on failure, and then it shows the string alternative, which is the parser's reason.
    ASSERT_TRUE(std::holds_alternative<NetworkAddress>(parsed)) << c.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<NetworkAddress>(parsed), c.address) << c.text;
    EXPECT_EQ(std::get<NetworkAddress>(parsed).Endpoint(), c.endpoint);
    // std::nullopt means no problem: a reason comes back only for text the parser refuses.
    EXPECT_EQ(NetworkAddressProblem(c.text), std::nullopt) << c.text;
  }
}

TEST(NetworkAddress, BadAddressesAreRefusedWithTheReason) {
  // Each pair is the text and its exact reason. The port must lie in 1..65535 and is quoted as
  // written, even an overflowing 99999999999 or -1. A space wins over the port and host checks it
  // would also fail, and the hint names the scheme that was written.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tcp://10.0.0.5", "no port: write tcp://HOST:PORT"},
      {"tcp://10.0.0.5:", "no port: write tcp://HOST:PORT"},
      {"rfc2217://:4001", "no host: write rfc2217://HOST:PORT"},
      {"tcp://", "no port: write tcp://HOST:PORT"},
      {"tcp://10.0.0.5:0", "port 0 is outside 1..65535"},
      {"tcp://10.0.0.5:65536", "port 65536 is outside 1..65535"},
      {"tcp://10.0.0.5:99999999999", "port 99999999999 is outside 1..65535"},
      {"tcp://10.0.0.5:-1", "port -1 is outside 1..65535"},
      {"tcp://10.0.0.5:40x1", "port \"40x1\" is not a number: write tcp://HOST:PORT"},
      {"tcp://10.0.0.5: 4001", "a space in the address: write tcp://HOST:PORT"},
      {"tcp://10.0.0 .5:4001", "a space in the address: write tcp://HOST:PORT"},
      {"tcp://10.0.0.5:4001 ", "a space in the address: write tcp://HOST:PORT"},
      {"udp://10.0.0.5:4001", "unknown scheme \"udp\": write tcp://HOST:PORT or write rfc2217://HOST:PORT"},
      {"telnet://10.0.0.5:23", "unknown scheme \"telnet\": write tcp://HOST:PORT or write rfc2217://HOST:PORT"},
      {"tcp://user@10.0.0.5:4001", "only a host and a port may follow \"tcp://\": write tcp://HOST:PORT"},
      {"tcp://10.0.0.5:4001/", "only a host and a port may follow \"tcp://\": write tcp://HOST:PORT"},
      {"rfc2217://[::1:4001", "an IPv6 address without its closing ']': write rfc2217://HOST:PORT"},
      {"rfc2217://[::1]", "no port: write rfc2217://HOST:PORT"},
      {"tcp://ho$t:4001", "\"ho$t\" is not a host name or address: write tcp://HOST:PORT"},
  };
  for (const auto& [text, why] : cases) {
    // Bad addresses still count as network devices, so they are refused with a reason instead of
    // being opened as a device path.
    EXPECT_TRUE(IsNetworkDevice(text)) << text;
    EXPECT_EQ(NetworkAddressProblem(text), why) << text;
  }
}

TEST(NetworkAddress, DevicePathsAreNotAddresses) {
  // An empty scheme, one led by a digit, or :// inside a path does not make a network device.
  for (const std::string path : {"/dev/ttyUSB0", "/dev/pts/3", "\\\\.\\COM12", "COM3", "C:\\ports\\x", "", "://x:1",
                                 "1tcp://h:1", "/tmp/a://b"}) {
    EXPECT_FALSE(IsNetworkDevice(path)) << path;
    // Text that is not an address gets no problem reported, so a device path is never refused as a
    // bad address.
    EXPECT_EQ(NetworkAddressProblem(path), std::nullopt) << path;
  }
}

}  // namespace
}  // namespace rivo::serial
