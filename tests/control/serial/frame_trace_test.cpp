// RIVO_TRACE: one line per write and per read that brought bytes, nothing else,
// and no file at all when the variable is unset.

#include "control/serial/frame_trace.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/control/serial/trace_fixture.h"
#include "tests/support/hex_bytes.h"

namespace rivo::serial {
namespace {

TEST_F(CommTrace, OneLinePerWriteAndPerReadThatGotBytes) {
  TraceTo(file_);
  ASSERT_EQ(Open(61), 0);
  port.ScriptReads({{}, {0x96, 0x0A}, {}});
  time.clock.Advance(0.0125);  // the virtual clock starts at 1000 s
  ASSERT_EQ(CommWrite(61, testkit::Hex("96 34 55 88 01 FF 35 00 00 00 83")), 11);
  std::vector<uint8_t> data;
  int32_t size = 64;
  EXPECT_EQ(CommRead(61, data, size), 0);
  time.clock.Advance(0.1);
  EXPECT_EQ(CommRead(61, data, size), 2);
  EXPECT_EQ(CommRead(61, data, size), 0);
  EXPECT_EQ(CommWrite(61, {}), 0);
  EXPECT_EQ(Lines(file_), (std::vector<std::string>{
                              "1000012.500 61 TX 11 96 34 55 88 01 FF 35 00 00 00 83",
                              "1000112.500 61 RX 2 96 0A",
                              "1000112.500 61 TX 0",
                          }));
}

TEST_F(CommTrace, FailedWritesAndReadsLeaveNoLine) {
  TraceTo(file_);
  ASSERT_EQ(Open(62), 0);
  port.fail_write_errno = EIO;
  EXPECT_EQ(CommWrite(62, {1, 2}), -1);
  port.ScriptReads({{3}});
  port.fail_read_errno = EIO;
  std::vector<uint8_t> data;
  int32_t size = 64;
  EXPECT_EQ(CommRead(62, data, size), -1);
  EXPECT_TRUE(Lines(file_).empty());
}

TEST_F(CommTrace, OffWhenUnsetAndAppendsAcrossReloads) {
  testkit::UnsetEnv("RIVO_TRACE");
  ReloadTraceSetting();
  ASSERT_EQ(Open(63), 0);
  ASSERT_EQ(CommWrite(63, {0x01}), 1);
  EXPECT_FALSE(std::filesystem::exists(file_));

  TraceTo(file_);
  ASSERT_EQ(CommWrite(63, {0x02}), 1);
  // The variable is read once: changing it without a reload changes nothing.
  testkit::SetEnv("RIVO_TRACE", file_.string() + ".other");
  ASSERT_EQ(CommWrite(63, {0x03}), 1);
  EXPECT_FALSE(std::filesystem::exists(file_.string() + ".other"));
  TraceTo(file_);
  ASSERT_EQ(CommWrite(63, {0x04}), 1);
  EXPECT_EQ(Lines(file_),
            (std::vector<std::string>{"1000000.000 63 TX 1 02", "1000000.000 63 TX 1 03", "1000000.000 63 TX 1 04"}));
}

}  // namespace
}  // namespace rivo::serial
