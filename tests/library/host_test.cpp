// A host of the control that links the shared library and nothing else: every name
// it uses must be exported, and the objects it gets back (controls, clocks) must
// work across the library's boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/dispatch/dispatch.h"
#include "control/host/host_seams.h"
#include "control/rivo.h"

namespace {

// The host's own clock, installed through the library: a device call on a port
// that is not open waits out Delaytime on it, and time moves only when it sleeps.
class HostClock final : public rivo::host::Clock {
 public:
  double Now() override { return now; }
  void Sleep(double seconds) override {
    slept += seconds;
    now += seconds;
  }
  double now = 50.0;
  double slept = 0;
};

TEST(LibraryHost, CreatesTheControlByClassNameAndCallsItByName) {
  std::string error;
  EXPECT_EQ(rivo::CreateObject("VOLSTEN.Nothing", &error), nullptr);
  EXPECT_EQ(error, "class not registered");

  auto control = rivo::CreateObject("VOLSTEN.CRivo");
  ASSERT_NE(control, nullptr) << error;
  std::vector<std::string> changed;
  control->SetPropertyChangedSink([&](const std::string& name) { changed.push_back(name); });

  std::vector<rivo::Variant> none;
  EXPECT_EQ(std::get<int32_t>(control->Invoke("delaytime", none).value), 5);
  std::vector<rivo::Variant> two{int32_t{2}};
  ASSERT_TRUE(control->Invoke("Delaytime", two).ok());
  EXPECT_EQ(std::get<int32_t>(control->Invoke(rivo::DispId::Delaytime, none).value), 2);
  EXPECT_EQ(changed, std::vector<std::string>{"Delaytime"});

  std::vector<rivo::Variant> bad{std::string("COM1")};
  rivo::InvokeResult r = control->Invoke("CloseComm", bad);
  EXPECT_EQ(r.error, rivo::DispatchError::TypeMismatch);
  EXPECT_STREQ(rivo::DispatchErrorName(r.error), "type mismatch");
  EXPECT_EQ(control->LogoPicture().width, 461);
}

TEST(LibraryHost, HostClockTimesAnUnansweredCall) {
  HostClock clock;
  rivo::host::ScopedClock use(&clock);
  rivo::CRivo control;
  control.SetDelaytime(1);
  // Port 254 was never opened: nothing can answer, so the call waits out its limit
  // on the host's clock and fails.
  std::string record = "kept";
  EXPECT_EQ(control.GetOneRecord(254, 1, 1, record), -1);
  EXPECT_EQ(record, "kept");
  EXPECT_GT(clock.slept, 0.9);  // 100 ms steps add up to a little under 1
  EXPECT_LT(clock.slept, 3.0);
  EXPECT_EQ(rivo::host::Now(), clock.now);
}

TEST(LibraryHost, RefusalIsToldThroughLastError) {
  rivo::CRivo control;
  int32_t guid = 7;
  EXPECT_EQ(control.DownUsers(254, 300, guid), -1);
  EXPECT_NE(control.LastError().find("machine number"), std::string::npos) << control.LastError();
  EXPECT_EQ(guid, 7);
}

}  // namespace
