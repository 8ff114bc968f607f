// CommWrite sends the whole array and lets the host run: once after the write, ten
// more times after a successful one.

#include <cerrno>
#include <stdexcept>

#include "control/host/host_seams.h"
#include "control/serial/system_errors.h"
#include "tests/control/serial/scripted_comm_fixture.h"
#include "tests/support/pty_pair.h"

namespace rivo::serial {
namespace {

class CommWriteTest : public testkit::ScriptedComm {
 protected:
  // Every test opens port 41 first.
  void SetUp() override { ASSERT_EQ(Open(kPort), 0); }
  static constexpr int kPort = 41;
};

TEST_F(CommWriteTest, SendsTheWholeFrameAndPumpsElevenTimes) {
  const std::vector<uint8_t> frame = testkit::Hex("96 34 55 88 01 FF 35 00 00 00 83");
  const int before = time.pumps;
  EXPECT_EQ(CommWrite(kPort, frame), 11);
  // The pump count is 11 because there is one pump after the write and ten more after a successful
  // one. It is unrelated to the frame's 11 bytes.
  EXPECT_EQ(time.pumps - before, 11);
  ASSERT_EQ(port.writes.size(), 1u);
  EXPECT_EQ(port.writes[0], frame);
}

TEST_F(CommWriteTest, FailedWritePumpsOnceAndIsRecordedWithFlags) {
  port.fail_write_errno = EIO;
  port.error_flags = 0x8;
  const int before = time.pumps;
  EXPECT_EQ(CommWrite(kPort, {0x96, 0x34}), -1);
  // A failed write gets only the first pump, returns -1 and reaches the device with nothing.
  EXPECT_EQ(time.pumps - before, 1);
  EXPECT_EQ(ErrorText(), "Error (5): CommWrite (WriteFile) - Input/output error  COMM Error Flags = 8");
  EXPECT_TRUE(port.writes.empty());
}

TEST_F(CommWriteTest, ErrorFlagsAreUpperCaseHexWithoutLeadingZeros) {
  port.fail_write_errno = EIO;
  for (auto [flags, text] : std::vector<std::pair<uint32_t, std::string>>{
           {0, "0"}, {0x1F, "1F"}, {0xABC, "ABC"}, {0xFFFFFFFF, "FFFFFFFF"}}) {
    port.error_flags = flags;
    CommWrite(kPort, {1});
    EXPECT_EQ(ErrorText(), "Error (5): CommWrite (WriteFile) - Input/output error  COMM Error Flags = " + text);
  }
}

TEST_F(CommWriteTest, WriteOnAPortNotOpenFails) {
  EXPECT_EQ(CommWrite(42, {1, 2, 3}), -1);
  // Port 42 was never opened. It fails with EBADF (9) and flags 0.
  EXPECT_EQ(ErrorText(), "Error (9): CommWrite (WriteFile) - Bad file descriptor  COMM Error Flags = 0");
  EXPECT_TRUE(port.writes.empty());
}

TEST_F(CommWriteTest, AnAnswerScriptedOnWriteIsReadBack) {
  // The reply is scripted only when the write happens. The first read finds nothing and the second
  // gets both bytes.
  port.on_write = [this](const std::vector<uint8_t>&) { port.ScriptReads({{}, {0x96, 0x83}}); };
  ASSERT_EQ(CommWrite(kPort, {0x96, 0x34}), 2);
  std::vector<uint8_t> data;
  int32_t size = 64;
  EXPECT_EQ(CommRead(kPort, data, size), 0);
  EXPECT_EQ(CommRead(kPort, data, size), 2);
  EXPECT_EQ(data, (std::vector<uint8_t>{0x96, 0x83, 0}));
}

// A host hook or backend that throws must not unwind through the link into the
// host: the fault is recorded under the bare routine name.
TEST_F(CommWriteTest, ThrowingHooksBecomeRecordedFaults) {
  port.on_write = [](const std::vector<uint8_t>&) { throw std::runtime_error("peer crashed"); };
  // The exception is caught and recorded as kErrorInternal under the bare routine name, with its
  // message as the text.
  EXPECT_EQ(CommWrite(kPort, {1}), -1);
  EXPECT_EQ(ErrorText(), "Error (" + std::to_string(kErrorInternal) + "): CommWrite - peer crashed");
  port.on_write = nullptr;

  host::SetMessagePump([] { throw std::runtime_error("pump failed"); });
  std::vector<uint8_t> data{4};
  int32_t size = 64;
  // The pump runs before the read, so a throwing pump aborts the read with -1 and leaves the array
  // as {4}.
  EXPECT_EQ(CommRead(kPort, data, size), -1);
  // The counting pump is restored so that later tests see the usual pump counts.
  host::SetMessagePump([this] { ++time.pumps; });
  EXPECT_EQ(ErrorText(), "Error (" + std::to_string(kErrorInternal) + "): CommRead - pump failed");
  EXPECT_EQ(data, std::vector<uint8_t>{4});
  EXPECT_EQ(CommWrite(kPort, {2}), 1) << "the port is still usable";
}

}  // namespace
}  // namespace rivo::serial
