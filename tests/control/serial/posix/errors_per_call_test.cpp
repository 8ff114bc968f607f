// Every control's LastError is its own call's reason: lines worked on threads of
// their own (the collector's) never read each other's failures, and a refused line
// rate is refused before the device is touched.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "control/rivo.h"
#include "tests/support/pty_pair.h"

namespace rivo::testkit {
namespace {

TEST(ErrorsPerCall, TwoLinesFailingAtOnceEachKeepTheirOwnReason) {
  // One port names a missing device, the other a folder: different reasons.
  ScopedComEnv missing(71, "/nonexistent/rivo-line");
  ScopedComEnv folder(72, "/tmp");
  std::atomic<int> wrong{0};
  std::atomic<int> ready{0};
  auto line = [&](int16_t port, const char* reason) {
    CRivo control;
    ++ready;
    while (ready.load() < 2) {
    }
    for (int i = 0; i < 20000; ++i) {
      if (control.OpenComm(port, 9600) == 0) control.CloseComm(port);
      if (control.LastError().find(reason) == std::string::npos) ++wrong;
    }
  };
  std::thread a(line, 71, "No such file or directory");
  std::thread b(line, 72, "Is a directory");
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0) << "a line's LastError named the other line's failure";
}

TEST(ErrorsPerCall, ALineRateOfZeroOrLessIsRefusedBeforeThePortIsOpened) {
  PtyPair pty;
  ScopedComEnv env(73, pty.SlavePath());
  CRivo control;
  for (int32_t rate : {0, -9600}) {
    EXPECT_EQ(control.OpenComm(73, rate), -1);
    EXPECT_NE(control.LastError().find("BaudRate " + std::to_string(rate)), std::string::npos) << control.LastError();
  }
  // Nothing was left open or locked: another control opens the port at once.
  CRivo other;
  EXPECT_EQ(other.OpenComm(73, 9600), 0) << other.LastError();
  other.CloseComm(73);
}

}  // namespace
}  // namespace rivo::testkit
