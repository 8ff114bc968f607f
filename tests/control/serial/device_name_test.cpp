// Host device names ("COM3", "\\.\COM12") and the port number each one names.

#include "control/serial/device_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rivo::serial {
namespace {

TEST(SerialDeviceName, ComNamesGiveTheirNumber) {
  // Names are accepted with or without the "\\.\" prefix and in any letter case. Zero, missing or
  // trailing characters, a sign, other device kinds and numbers past 255 give no port.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {{"COM1", 1},
                                                                         {"COM9", 9},
                                                                         {"\\\\.\\COM10", 10},
                                                                         {"\\\\.\\COM255", 255},
                                                                         {"com3", 3},
                                                                         {"COM12", 12},
                                                                         {"COM0", std::nullopt},
                                                                         {"COM", std::nullopt},
                                                                         {"COM3x", std::nullopt},
                                                                         {"COM-3", std::nullopt},
                                                                         {"/dev/ttyS0", std::nullopt},
                                                                         {"", std::nullopt},
                                                                         {"\\\\.\\", std::nullopt},
                                                                         {"LPT1", std::nullopt},
                                                                         {"COM99999", std::nullopt}};
  // An unparsable name yields nullopt, not a port number.
  for (const auto& [name, number] : cases) EXPECT_EQ(ComNumberOf(name), number) << name;
}

}  // namespace
}  // namespace rivo::serial
