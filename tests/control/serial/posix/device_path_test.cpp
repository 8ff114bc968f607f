// The Linux device each COM name opens.

#include "control/serial/posix/device_path.h"

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"

namespace rivo::serial {
namespace {

// With nothing set, COMn maps to /dev/ttyS(n-1) in both name forms, e.g. COM233 to /dev/ttyS232. A
// number's own environment setting overrides only that number, an empty value counts as unset, and
// a non-COM name gives no path.
TEST(SerialDevicePath, EnvironmentNamesTheDeviceElseTtyS) {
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
