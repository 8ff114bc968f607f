// Host device names ("COM3", "\\.\COM12") and the device each one opens.

#include "control/serial/device_name.h"

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"

namespace rivo::serial {
namespace {

TEST(SerialDeviceName, ComNamesGiveTheirNumber) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"COM1", 1},          {"COM9", 9},         {"\\\\.\\COM10", 10}, {"\\\\.\\COM255", 255},
      {"com3", 3},          {"COM12", 12},       {"COM0", std::nullopt}, {"COM", std::nullopt},
      {"COM3x", std::nullopt}, {"COM-3", std::nullopt}, {"/dev/ttyS0", std::nullopt}, {"", std::nullopt},
      {"\\\\.\\", std::nullopt}, {"LPT1", std::nullopt}, {"COM99999", std::nullopt}};
  for (const auto& [name, number] : cases) EXPECT_EQ(ComNumberOf(name), number) << name;
}

TEST(SerialDeviceName, EnvironmentNamesTheDeviceElseTtyS) {
  EXPECT_EQ(DevicePathOf("COM233"), "/dev/ttyS232");
  EXPECT_EQ(DevicePathOf("\\\\.\\COM12"), "/dev/ttyS11");
  {
    testkit::ScopedComEnv env(233, "/dev/pts/77");
    EXPECT_EQ(DevicePathOf("\\\\.\\COM233"), "/dev/pts/77");
    EXPECT_EQ(DevicePathOf("COM234"), "/dev/ttyS233") << "only its own number is redirected";
  }
  {
    testkit::ScopedComEnv env(233, "");
    EXPECT_EQ(DevicePathOf("COM233"), "/dev/ttyS232") << "an empty variable counts as unset";
  }
  EXPECT_EQ(DevicePathOf("LPT1"), std::nullopt);
}

}  // namespace
}  // namespace rivo::serial
