#include "control/host/host_seams.h"

#include <gtest/gtest.h>

#include "tests/support/virtual_clock.h"

namespace rivo::host {
namespace {

TEST(HostSeams, VirtualClockIsUsedInsideItsScopeOnly) {
  double real_before = Now();
  {
    testkit::VirtualTime vt;
    double t0 = Now();
    Sleep(0.25);
    EXPECT_DOUBLE_EQ(Now() - t0, 0.25);
    PumpMessages();
    EXPECT_EQ(vt.pumps, 1);
  }
  // Back on the real monotonic clock: time does not jump backwards, and a real
  // sleep of 10 ms is seen as at least that.
  double t1 = Now();
  EXPECT_GE(t1, real_before);
  Sleep(0.01);
  EXPECT_GE(Now() - t1, 0.009);
}

TEST(HostSeams, CriticalMessageGoesToTheInstalledHook) {
  std::string seen;
  SetCriticalMessage([&](const std::string& text) { seen = text; });
  ShowCritical("card reader failed");
  SetCriticalMessage(nullptr);
  EXPECT_EQ(seen, "card reader failed");
}

}  // namespace
}  // namespace rivo::host
