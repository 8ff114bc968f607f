// CommRead takes exactly the bytes that wait, into a fresh array with one 0 after
// them, and leaves the caller's array alone when nothing waits or the read fails.

#include <cerrno>

#include "control/host/host_seams.h"
#include "tests/control/serial/scripted_comm_fixture.h"

namespace rivo::serial {
namespace {

class CommReadTest : public testkit::ScriptedComm {
 protected:
  // Every test opens port 31 first, and the array starts as AA BB CC so that an untouched array
  // can be recognised.
  void SetUp() override { ASSERT_EQ(Open(kPort), 0); }
  static constexpr int kPort = 31;
  std::vector<uint8_t> data{0xAA, 0xBB, 0xCC};
  int32_t size = 64;
};

TEST_F(CommReadTest, NothingWaitingLeavesTheArray) {
  port.ScriptReads({{}});
  // With nothing waiting, the call answers 0 and leaves both the array and size alone.
  EXPECT_EQ(CommRead(kPort, data, size), 0);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(size, 64);
}

TEST_F(CommReadTest, FiveWaitingGiveSixElementsEndingInZero) {
  port.ScriptReads({{1, 2, 3, 4, 5}});
  // The returned count excludes the trailing 0 appended to the array.
  EXPECT_EQ(CommRead(kPort, data, size), 5);
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_TRUE(port.Pending().empty());
}

TEST_F(CommReadTest, TakesEverythingWaitingEvenBeyondTheRequestedSize) {
  size = 2;
  std::vector<uint8_t> many(300);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i);
  port.ScriptReads({many});
  // The requested size of 2 does not cap the read: all 300 waiting bytes arrive, so the array
  // holds 301.
  EXPECT_EQ(CommRead(kPort, data, size), 300);
  ASSERT_EQ(data.size(), 301u);
  EXPECT_TRUE(std::equal(many.begin(), many.end(), data.begin()));
  EXPECT_EQ(data.back(), 0);
}

TEST_F(CommReadTest, PiecesArriveReadByRead) {
  port.ScriptReads({{}, {0x96, 0x34}, {}, {0x55}});
  const std::vector<std::pair<int32_t, std::vector<uint8_t>>> expected = {
      {0, {0xAA, 0xBB, 0xCC}}, {2, {0x96, 0x34, 0}}, {0, {0x96, 0x34, 0}}, {1, {0x55, 0}}, {0, {0x55, 0}}};
  for (const auto& [count, array] : expected) {
    EXPECT_EQ(CommRead(kPort, data, size), count);
    EXPECT_EQ(data, array);
  }
  EXPECT_EQ(port.reads, 5);
}

TEST_F(CommReadTest, PumpsOnceBeforeLookingAtTheLine) {
  int reads_seen_by_pump = -1;
  host::SetMessagePump([&] { reads_seen_by_pump = port.reads; });
  port.ScriptReads({{1}});
  EXPECT_EQ(CommRead(kPort, data, size), 1);
  host::SetMessagePump([this] { ++time.pumps; });
  // The pump sees zero reads, so it ran before the status query. The next call shows exactly one
  // pump per read.
  EXPECT_EQ(reads_seen_by_pump, 0) << "the host runs before the status query";
  const int before = time.pumps;
  CommRead(kPort, data, size);
  EXPECT_EQ(time.pumps - before, 1);
}

TEST_F(CommReadTest, FailedReadKeepsTheBytesWaitingAndTheArray) {
  port.ScriptReads({{9, 8, 7}});
  port.fail_read_errno = EIO;
  port.error_flags = 0x1A;
  EXPECT_EQ(CommRead(kPort, data, size), -1);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  // A failed read appends the port's error flags in hex. The bytes stay queued and arrive on the
  // next successful read.
  EXPECT_EQ(ErrorText(), "Error (5): CommRead (ReadFile) - Input/output error  COMM Error Flags = 1A");
  port.fail_read_errno = 0;
  EXPECT_EQ(CommRead(kPort, data, size), 3);
  EXPECT_EQ(data, (std::vector<uint8_t>{9, 8, 7, 0}));
}

TEST_F(CommReadTest, FailedStatusQueryIsRecordedWithoutFlags) {
  port.fail_status_errno = EIO;
  EXPECT_EQ(CommRead(kPort, data, size), -1);
  // A failed status query records no flags text.
  EXPECT_EQ(ErrorText(), "Error (5): CommRead (ClearCommError) - Input/output error");
  EXPECT_EQ(data, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
}

TEST_F(CommReadTest, FlushDiscardsWhatWaits) {
  port.ScriptReads({{3, 4}});
  port.fail_read_errno = EIO;  // the bytes arrive but stay in the queue
  EXPECT_EQ(CommRead(kPort, data, size), -1);
  port.fail_read_errno = 0;
  ASSERT_EQ(port.Pending(), (std::vector<uint8_t>{3, 4}));
  // The flush drops the two queued bytes, so the next read finds nothing and leaves the array.
  EXPECT_EQ(CommFlush(kPort), 0);
  EXPECT_EQ(CommRead(kPort, data, size), 0);
  EXPECT_EQ(data, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
}

}  // namespace
}  // namespace rivo::serial
