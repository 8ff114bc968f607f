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
    for (const char* n :
         {"RIVO_COM61_FAST", "RIVO_COM62_ECHO", "RIVO_COM61_GAP_MS", "RIVO_COM63_FAST", "RIVO_COM62_FRAME_CHECK"})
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
