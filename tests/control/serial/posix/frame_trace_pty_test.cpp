// RIVO_TRACE over a real pseudo-terminal and the real clock, and into a named pipe.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/serial/comm.h"
#include "control/serial/frame_trace.h"
#include "tests/control/serial/trace_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/pty_pair.h"
#include "tests/support/within_seconds.h"

namespace rivo::serial {
namespace {

// The same over a real pseudo-terminal and the real clock.
TEST(CommTracePty, TracesRealFrames) {
  auto file =
      std::filesystem::temp_directory_path() / ("rivo-trace-pty-" + std::to_string(testkit::ProcessId()) + ".log");
  std::filesystem::remove(file);
  testkit::SetEnv("RIVO_TRACE", file.string());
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
  testkit::UnsetEnv("RIVO_TRACE");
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
  const int32_t written = testkit::WithinSeconds(
      [] {
        return CommWrite(62, {1, 2, 3});
      },
      [&] { reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); });
  EXPECT_EQ(written, 3);
  if (reader >= 0) close(reader);
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace rivo::serial
