// `rivo exec`'s per-port options: each sets its port's variable; a bad one sets nothing.
#include "cli/port_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace rivo::cli {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

class PortOptions : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* n : {"RIVO_COM61_FAST", "RIVO_COM62_ECHO", "RIVO_COM61_GAP_MS", "RIVO_COM63_FAST",
                          "RIVO_COM62_FRAME_CHECK", "RIVO_COM61", "RIVO_COM62"})
      unsetenv(n);
  }
};

TEST_F(PortOptions, SetTheirPortsVariables) {
  EXPECT_EQ(ApplyPortOptions({"--fast", "61", "--echo", "62", "--gap", "61=12", "--frame-check", "62=off"}), "");
  EXPECT_EQ(Env("RIVO_COM62_FRAME_CHECK"), "2");
  EXPECT_EQ(Env("RIVO_COM61_FAST"), "1");
  EXPECT_EQ(Env("RIVO_COM62_ECHO"), "1");
  EXPECT_EQ(Env("RIVO_COM61_GAP_MS"), "12");
  EXPECT_EQ(ApplyPortOptions({}), "");
  EXPECT_EQ(ApplyPortOptions({"--device", "61=rfc2217://10.0.0.5:4002", "--device", "62=/dev/ttyUSB1"}), "");
  EXPECT_EQ(Env("RIVO_COM61"), "rfc2217://10.0.0.5:4002");
  EXPECT_EQ(Env("RIVO_COM62"), "/dev/ttyUSB1");
}

TEST_F(PortOptions, ABadAddressIsNamedAndSetsNothing) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"63=tcp://10.0.0.5", "--device \"63=tcp://10.0.0.5\": no port: write tcp://HOST:PORT"},
      {"63=tcp://10.0.0.5:0", "--device \"63=tcp://10.0.0.5:0\": port 0 is outside 1..65535"},
      {"63=udp://10.0.0.5:4001",
       "--device \"63=udp://10.0.0.5:4001\": unknown scheme \"udp\": write "
       "tcp://HOST:PORT or write rfc2217://HOST:PORT"},
      {"63=", "--device needs PORT=DEVICE, a port 1-255 and a device path or address, not \"63=\""},
      {"0=/dev/ttyS0", "--device needs PORT=DEVICE, a port 1-255 and a device path or address, not \"0=/dev/ttyS0\""},
  };
  for (const auto& [value, why] : bad) {
    EXPECT_EQ(ApplyPortOptions({"--fast", "63", "--device", value}), why);
    EXPECT_EQ(Env("RIVO_COM63"), "<unset>");
    EXPECT_EQ(Env("RIVO_COM63_FAST"), "<unset>");
  }
}

TEST_F(PortOptions, ABadOptionSetsNothing) {
  // clang-format off
  const std::vector<std::vector<std::string>> bad = {
      {"--fast", "63", "--fast"},       {"--fast", "63", "--fast", "0"},   {"--fast", "63", "--fast", "256"},
      {"--fast", "63", "--echo", "x"},  {"--fast", "63", "--gap", "63"},   {"--fast", "63", "--gap", "63=0"},
      {"--fast", "63", "--gap", "=5"},  {"--fast", "63", "--gap", "63=5ms"}, {"--fast", "63", "--slow", "63"},
      {"--fast", "63", "--frame-check", "63"}, {"--fast", "63", "--frame-check", "63=yes"},
  };
  // clang-format on
  for (const auto& args : bad) {
    EXPECT_NE(ApplyPortOptions(args), "") << args[2];
    EXPECT_EQ(Env("RIVO_COM63_FAST"), "<unset>") << "the good option before it is not applied either";
  }
}

}  // namespace
}  // namespace rivo::cli
