// RIVO_TRACE: one line per write and per read that brought bytes, nothing else,
// and no file at all when the variable is unset.

#include "control/serial/frame_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/control/serial/scripted_comm_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/within_seconds.h"

namespace rivo::serial {
namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CommTrace : public testkit::ScriptedComm {
 protected:
  void SetUp() override {
    file_ = std::filesystem::temp_directory_path() /
            ("rivo-trace-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    std::filesystem::remove(file_);
  }
  void TearDown() override {
    unsetenv("RIVO_TRACE");
    ReloadTraceSetting();
    std::filesystem::remove(file_);
    ScriptedComm::TearDown();
  }
  void TraceTo(const std::filesystem::path& file) {
    setenv("RIVO_TRACE", file.c_str(), 1);
    ReloadTraceSetting();
  }

  std::filesystem::path file_;
};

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
  unsetenv("RIVO_TRACE");
  ReloadTraceSetting();
  ASSERT_EQ(Open(63), 0);
  ASSERT_EQ(CommWrite(63, {0x01}), 1);
  EXPECT_FALSE(std::filesystem::exists(file_));

  TraceTo(file_);
  ASSERT_EQ(CommWrite(63, {0x02}), 1);
  // The variable is read once: changing it without a reload changes nothing.
  setenv("RIVO_TRACE", (file_.string() + ".other").c_str(), 1);
  ASSERT_EQ(CommWrite(63, {0x03}), 1);
  EXPECT_FALSE(std::filesystem::exists(file_.string() + ".other"));
  TraceTo(file_);
  ASSERT_EQ(CommWrite(63, {0x04}), 1);
  EXPECT_EQ(Lines(file_), (std::vector<std::string>{"1000000.000 63 TX 1 02", "1000000.000 63 TX 1 03",
                                                    "1000000.000 63 TX 1 04"}));
}

// The same over a real pseudo-terminal and the real clock.
TEST(CommTracePty, TracesRealFrames) {
  auto file = std::filesystem::temp_directory_path() / ("rivo-trace-pty-" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(file);
  setenv("RIVO_TRACE", file.c_str(), 1);
  ReloadTraceSetting();
  testkit::PtyPair pty;
  testkit::ScopedComEnv env(64, pty.SlavePath());
  ASSERT_EQ(CommOpen(64, testkit::ComName(64), testkit::kSettings9600), 0);
  EXPECT_EQ(CommWrite(64, {0xAB, 0xCD}), 2);
  pty.Write({0x12});
  std::vector<uint8_t> data;
  int32_t size = 64;
  int32_t n = 0;
  for (int i = 0; i < 200 && n == 0; ++i) {
    n = CommRead(64, data, size);
    if (n == 0) usleep(10000);
  }
  EXPECT_EQ(n, 1);
  EXPECT_EQ(CommClose(64), 0);
  unsetenv("RIVO_TRACE");
  ReloadTraceSetting();

  std::vector<std::string> lines = Lines(file);
  std::filesystem::remove(file);
  ASSERT_EQ(lines.size(), 2u);
  std::istringstream tx(lines[0]), rx(lines[1]);
  double t_tx = 0, t_rx = 0;
  std::string rest_tx, rest_rx;
  tx >> t_tx;
  std::getline(tx, rest_tx);
  rx >> t_rx;
  std::getline(rx, rest_rx);
  EXPECT_EQ(rest_tx, " 64 TX 2 AB CD");
  EXPECT_EQ(rest_rx, " 64 RX 1 12");
  EXPECT_GT(t_tx, 0);
  EXPECT_GE(t_rx, t_tx);
  EXPECT_NE(lines[0].find('.'), std::string::npos);
  EXPECT_EQ(lines[0].find(' ') - lines[0].find('.'), 4u) << "three decimals";
}

// A named pipe as the trace file: nobody reading it must not hold up the link.
TEST_F(CommTrace, ANamedPipeWithoutAReaderDoesNotBlock) {
  const std::filesystem::path fifo = file_.string() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TraceTo(fifo);
  ASSERT_EQ(Open(62), 0);
  int reader = -1;  // opened only to free a blocked open; kept until the write is done
  const int32_t written = testkit::WithinSeconds([] { return CommWrite(62, {1, 2, 3}); },
                                                 [&] { reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); });
  EXPECT_EQ(written, 3);
  if (reader >= 0) close(reader);
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace rivo::serial
