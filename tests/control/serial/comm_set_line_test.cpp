// CommSetLine maps each selector and state to one modem-line change; anything else
// is refused before it reaches the device.

#include <cerrno>

#include "control/serial/system_errors.h"
#include "tests/control/serial/scripted_comm_fixture.h"

namespace rivo::serial {
namespace {

class CommSetLineTest : public testkit::ScriptedComm {
 protected:
  // Every test opens port 51 first.
  void SetUp() override { ASSERT_EQ(Open(kPort), 0); }
  static constexpr int kPort = 51;
};

TEST_F(CommSetLineTest, EachSelectorAndStateReachTheirLine) {
  // clang-format off
  const std::vector<std::pair<int16_t, bool>> changes = {
      {LINE_RTS, true}, {LINE_DTR, true}, {LINE_BREAK, true}, {LINE_BREAK, false}, {LINE_DTR, false}, {LINE_RTS, false}};
  for (auto [line, state] : changes) EXPECT_EQ(CommSetLine(kPort, line, state), 0);
  // Each pair reaches the device as exactly one line change, in call order.
  EXPECT_EQ(port.line_changes, changes);
}

TEST_F(CommSetLineTest, UnknownSelectorIsRefusedAndNothingChanges) {
  for (int16_t line : {int16_t{0}, int16_t{4}, int16_t{-3}}) {
    // Zero, four and a negative selector are refused with the invalid-argument code. The text uses
    // the port's own message for that code.
    EXPECT_EQ(CommSetLine(kPort, line, true), kErrorInvalidArgument);
    EXPECT_EQ(ErrorText(), "Error (" + std::to_string(kErrorInvalidArgument) +
                               "): CommSetLine (EscapeCommFunction) - " + port.ErrorText(kErrorInvalidArgument));
  }
  // clang-format on
  EXPECT_TRUE(port.line_changes.empty());
}

TEST_F(CommSetLineTest, RefusedChangeIsRecordedAndThePortStaysOpen) {
  port.fail_line_errno = ENOTTY;
  EXPECT_EQ(CommSetLine(kPort, LINE_RTS, true), ENOTTY);
  EXPECT_EQ(ErrorText(), "Error (25): CommSetLine (EscapeCommFunction) - Inappropriate ioctl for device");
  // After a refused change the port is still open: writes go through and a reopen answers -1 for
  // port in use.
  EXPECT_EQ(CommWrite(kPort, {1}), 1);
  EXPECT_EQ(Open(kPort), -1);
}

}  // namespace
}  // namespace rivo::serial
