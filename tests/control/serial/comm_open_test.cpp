// CommOpen's steps, the texts of each failing step, and which failures leave the
// port in use; CommClose of a port that is not open.

#include <cerrno>
#include <cstring>

#include "control/serial/system_errors.h"
#include "tests/control/serial/scripted_comm_fixture.h"

namespace rivo::serial {
namespace {

// The fixture's Open(n) opens port n with the settings text given, or with its default.
class CommOpenTest : public testkit::ScriptedComm {};

TEST_F(CommOpenTest, SecondOpenAnswersPortInUse) {
  ASSERT_EQ(Open(11), 0);
  // A second open answers -1 and touches no device. CommGetError then returns that same -1.
  EXPECT_EQ(Open(11), -1);
  std::string text;
  EXPECT_EQ(CommGetError(text), -1);
  EXPECT_EQ(text, "Error (-1): CommOpen - Port in use.");
  EXPECT_EQ(port.opened.size(), 1u);  // the device was not opened twice
}

TEST_F(CommOpenTest, OpenAppliesTheSettingsAndPurges) {
  // The whole settings text reaches the device as one LineState, and a single purge follows the
  // open.
  ASSERT_EQ(Open(12, "baud=19200 parity=E data=7 stop=2"), 0);
  EXPECT_EQ(port.applied, (LineState{19200, 'E', 7, 2}));
  EXPECT_EQ(port.purges, 1);
}

struct OpenFailure {
  const char* what;
  // This is a pointer to one of the scripted port's errno fields. Setting it makes that step fail
  // with `code`.
  int testkit::ScriptedPort::*fault;  // nullptr: the settings text is the fault
  const char* settings;
  int32_t code;
  const char* function;
  // This is true when the failure comes after the device was opened, so the port stays in use
  // until CommClose.
  bool stays_in_use;
};

class CommOpenFailure : public testkit::ScriptedComm, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(CommOpenFailure, RecordsTheStepAndKeepsTheDeviceOnlyWhenItWasOpened) {
  const OpenFailure& f = GetParam();
  const int n = 13;
  // The errno is written through the member pointer, so one test body can break any step.
  if (f.fault) port.*f.fault = f.code;
  EXPECT_EQ(Open(n, f.settings), f.code);
  std::string text;
  EXPECT_EQ(CommGetError(text), f.code);
  // Every failure text has the form "Error (code): step - strerror(code)", including the
  // invalid-argument code for settings.
  EXPECT_EQ(text, "Error (" + std::to_string(f.code) + "): " + f.function + " - " + std::strerror(f.code));

  // The fault is cleared first, so the reopen below shows the port state and not a repeat of the
  // injected failure.
  if (f.fault) port.*f.fault = 0;
  if (f.stays_in_use) {
    EXPECT_EQ(Open(n), -1) << "a port whose configuration failed stays open";
    EXPECT_EQ(CommClose(n), 0);
  }
  EXPECT_EQ(Open(n), 0) << "after the failure (and a close) the port opens";
}

// The cases follow the open's steps: CreateFile, PurgeComm, BuildCommDCB, SetCommState. Only a
// CreateFile failure leaves the port free. `what` names each instantiated test.
INSTANTIATE_TEST_SUITE_P(Steps, CommOpenFailure,
                         ::testing::Values(OpenFailure{"MissingDevice", &testkit::ScriptedPort::fail_open_errno,
                                                       testkit::kSettings9600, ENOENT, "CommOpen (CreateFile)", false},
                                           OpenFailure{"DeviceBusy", &testkit::ScriptedPort::fail_open_errno,
                                                       testkit::kSettings9600, EBUSY, "CommOpen (CreateFile)", false},
                                           OpenFailure{"PurgeRefused", &testkit::ScriptedPort::fail_purge_errno,
                                                       testkit::kSettings9600, EIO, "CommOpen (PurgeComm)", true},
                                           OpenFailure{"BadBaud", nullptr, "baud=0 parity=N data=8 stop=1",
                                                       kErrorInvalidArgument, "CommOpen (BuildCommDCB)", true},
                                           OpenFailure{"MalformedSettings", nullptr, "baud 9600", kErrorInvalidArgument,
                                                       "CommOpen (BuildCommDCB)", true},
                                           OpenFailure{"SettingsRefused", &testkit::ScriptedPort::fail_state_errno,
                                                       testkit::kSettings9600, EIO, "CommOpen (SetCommState)", true}),
                         [](const ::testing::TestParamInfo<OpenFailure>& p) { return p.param.what; });

TEST_F(CommOpenTest, RejectedSettingsAreNotApplied) {
  EXPECT_EQ(Open(14, "baud=9600 parity=X data=8 stop=1"), kErrorInvalidArgument);
  // An invalid parity makes the whole text be rejected before anything is set, so `applied` stays
  // default.
  EXPECT_EQ(port.applied, LineState{}) << "nothing of a rejected text reaches the device";
}

TEST_F(CommOpenTest, CloseOfAPortNeverOpenedIsZeroAndKeepsTheLastError) {
  EXPECT_EQ(Open(15), 0);
  EXPECT_EQ(Open(15), -1);
  // Closing port 16, which was never opened, answers 0 and keeps port 15's recorded error.
  EXPECT_EQ(CommClose(16), 0);
  EXPECT_EQ(ErrorText(), "Error (-1): CommOpen - Port in use.");
}

TEST_F(CommOpenTest, SuccessDoesNotClearTheErrorRecord) {
  port.fail_open_errno = ENOENT;
  EXPECT_EQ(Open(17), ENOENT);
  port.fail_open_errno = 0;
  EXPECT_EQ(Open(17), 0);
  // A later success leaves the earlier failure's record in place, so the error text can be older
  // than the last call.
  EXPECT_EQ(ErrorText(), "Error (2): CommOpen (CreateFile) - No such file or directory");
}

TEST_F(CommOpenTest, FailedCloseStillReleasesThePort) {
  ASSERT_EQ(Open(18), 0);
  port.fail_close_errno = EIO;
  // Close reports the handle's errno, yet it still forgets the port.
  EXPECT_EQ(CommClose(18), EIO);
  EXPECT_EQ(ErrorText(), "Error (5): CommClose (CloseHandle) - Input/output error");
  port.fail_close_errno = 0;
  // The handle is gone; a port kept "open" on it could never be closed or reopened.
  EXPECT_EQ(CommClose(18), 0);
  EXPECT_EQ(Open(18), 0);
}

TEST_F(CommOpenTest, FlushOfAPortNeverOpenedFailsWithoutTouchingADevice) {
  // EBADF is 9. No purge is attempted on a port that was never opened.
  EXPECT_EQ(CommFlush(19), EBADF);
  EXPECT_EQ(ErrorText(), "Error (9): CommFlush (PurgeComm) - Bad file descriptor");
  EXPECT_EQ(port.purges, 0);
}

}  // namespace
}  // namespace rivo::serial
