// The serial link over real pseudo-terminals and the termios backend: bytes both
// ways, exclusive opens, modem lines a pty lacks, settings put back on close, a
// device that vanishes. Each test has its own port numbers and RIVO_COM<n>.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "control/host/host_seams.h"
#include "control/serial/comm.h"
#include "control/serial/line_settings.h"
#include "control/serial/platform.h"
#include "tests/control/serial/scripted_comm_fixture.h"
#include "tests/support/pty_pair.h"

namespace rivo::serial {
namespace {

using testkit::ComName;
using testkit::kSettings9600;

// Reads until `count` bytes came or two seconds passed, the way a caller polls.
std::vector<uint8_t> ReadFor(int port, size_t count) {
  std::vector<uint8_t> got;
  for (int i = 0; i < 200 && got.size() < count; ++i) {
    std::vector<uint8_t> chunk;
    int32_t size = 64;
    int32_t n = CommRead(port, chunk, size);
    if (n > 0) {
      EXPECT_EQ(chunk.size(), static_cast<size_t>(n) + 1);
      EXPECT_EQ(chunk.back(), 0);
      got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    } else {
      host::Sleep(0.01);
    }
  }
  return got;
}

std::string LastError() {
  std::string text;
  CommGetError(text);
  return text;
}

class CommPty : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int p : opened_) CommClose(p);
  }

  // Opens port n on `pty` through RIVO_COM<n>.
  int32_t OpenOn(int n, const testkit::PtyPair& on, const std::string& settings = kSettings9600) {
    envs_.push_back(std::make_unique<testkit::ScopedComEnv>(n, on.SlavePath()));
    opened_.push_back(n);
    return CommOpen(n, ComName(n), settings);
  }

  testkit::PtyPair pty;

 private:
  std::vector<int> opened_;
  std::vector<std::unique_ptr<testkit::ScopedComEnv>> envs_;
};

TEST_F(CommPty, WrittenFrameReachesTheMasterByteForByte) {
  ASSERT_EQ(OpenOn(201, pty), 0) << LastError();
  // Every byte value, CR, LF and XON/XOFF included: the line must be raw.
  std::vector<uint8_t> frame(256);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(CommWrite(201, frame), 256);
  EXPECT_EQ(pty.Read(), frame);
}

TEST_F(CommPty, BytesFromTheMasterAreReadExactly) {
  ASSERT_EQ(OpenOn(202, pty), 0) << LastError();
  std::vector<uint8_t> reply(300);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(255 - i % 256);
  pty.Write(reply);
  EXPECT_EQ(ReadFor(202, reply.size()), reply);
  std::vector<uint8_t> data{1};
  int32_t size = 64;
  EXPECT_EQ(CommRead(202, data, size), 0) << "nothing more than was sent";
  EXPECT_EQ(data, std::vector<uint8_t>{1});
}

TEST_F(CommPty, SecondOpenOfTheDeviceFailsFromAnyPortNumber) {
  ASSERT_EQ(OpenOn(203, pty), 0) << LastError();
  EXPECT_EQ(OpenOn(204, pty), EBUSY);
  EXPECT_EQ(LastError(), "Error (16): CommOpen (CreateFile) - Device or resource busy");
  EXPECT_EQ(CommClose(204), 0);
  ASSERT_EQ(CommClose(203), 0);
  EXPECT_EQ(OpenOn(204, pty), 0) << "the device is free once closed: " << LastError();
}

TEST_F(CommPty, ModemLinesFailOnAPtyAndThePortStaysUsable) {
  ASSERT_EQ(OpenOn(205, pty), 0) << LastError();
  for (int16_t line : {LINE_RTS, LINE_DTR}) {
    EXPECT_EQ(CommSetLine(205, line, true), ENOTTY);
    EXPECT_EQ(LastError(), "Error (25): CommSetLine (EscapeCommFunction) - Inappropriate ioctl for device");
  }
  EXPECT_EQ(CommWrite(205, {0x96, 0x83}), 2);
  EXPECT_EQ(pty.Read(), (std::vector<uint8_t>{0x96, 0x83}));
}

TEST_F(CommPty, CloseRestoresTheDevicesSettings) {
  // Give the tty settings of its own through a second descriptor, as another
  // program would have left them.
  int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(fd, &before), 0);
  before.c_lflag |= ICANON | ECHO;
  before.c_iflag |= ICRNL;
  cfsetispeed(&before, B1200);
  cfsetospeed(&before, B1200);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(fd, &before), 0);

  // A pty keeps 8 data bits without parity whatever it is told; the rate, the stop
  // bits and the local flags show what was applied.
  ASSERT_EQ(OpenOn(206, pty, "baud=38400 parity=N data=8 stop=2"), 0) << LastError();
  termios during{};
  ASSERT_EQ(tcgetattr(fd, &during), 0);
  EXPECT_EQ(cfgetospeed(&during), B38400);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(during.c_iflag & ICRNL, 0u);
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CLOCAL | CREAD),
            static_cast<tcflag_t>(CS8 | CSTOPB | CLOCAL | CREAD));
  EXPECT_EQ(during.c_cc[VMIN], 0);
  EXPECT_EQ(during.c_cc[VTIME], 0);

  ASSERT_EQ(CommClose(206), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(fd, &after), 0);
  close(fd);
  EXPECT_EQ(cfgetospeed(&after), B1200);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

TEST_F(CommPty, RejectedBaudKeepsThePortInUseUntilClosed) {
  ASSERT_EQ(OpenOn(207, pty, "baud=0 parity=N data=8 stop=1"), EINVAL);
  EXPECT_EQ(LastError(), "Error (22): CommOpen (BuildCommDCB) - Invalid argument");
  EXPECT_EQ(CommOpen(207, ComName(207), kSettings9600), -1);
  EXPECT_EQ(CommClose(207), 0);
  EXPECT_EQ(CommOpen(207, ComName(207), kSettings9600), 0) << LastError();
}

TEST_F(CommPty, MissingDeviceLeavesThePortClosed) {
  {
    testkit::ScopedComEnv env(208, "/dev/rivo-no-such-device");
    EXPECT_EQ(CommOpen(208, ComName(208), kSettings9600), ENOENT);
    EXPECT_EQ(LastError(), "Error (2): CommOpen (CreateFile) - No such file or directory");
  }
  EXPECT_EQ(OpenOn(208, pty), 0) << "not left in use: " << LastError();
}

TEST_F(CommPty, ClosedPortsHandleNeverReachesTheNextDevice) {
  testkit::PtyPair other;
  ASSERT_EQ(OpenOn(209, pty), 0) << LastError();
  ASSERT_EQ(CommClose(209), 0);
  // The descriptor number is free again and likely goes to this open.
  ASSERT_EQ(OpenOn(210, other), 0) << LastError();
  other.Write({1, 2, 3});
  usleep(50000);
  EXPECT_EQ(CommFlush(209), EBADF);
  EXPECT_EQ(CommWrite(209, {9}), -1);
  EXPECT_EQ(ReadFor(210, 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(other.Read(200), std::vector<uint8_t>{});
}

TEST_F(CommPty, FlushDiscardsWaitingInput) {
  ASSERT_EQ(OpenOn(211, pty), 0) << LastError();
  pty.Write({1, 2, 3});
  usleep(50000);
  EXPECT_EQ(CommFlush(211), 0);
  std::vector<uint8_t> data;
  int32_t size = 64;
  EXPECT_EQ(CommRead(211, data, size), 0);
}

TEST_F(CommPty, VanishedDeviceReadsAsNothingAndStillCloses) {
  auto gone = std::make_unique<testkit::PtyPair>();
  ASSERT_EQ(OpenOn(212, *gone), 0) << LastError();
  gone.reset();
  std::vector<uint8_t> data{5};
  int32_t size = 64;
  EXPECT_LE(CommRead(212, data, size), 0);
  EXPECT_EQ(data, std::vector<uint8_t>{5});
  EXPECT_EQ(CommWrite(212, {1}), -1);
  EXPECT_EQ(CommClose(212), 0);
}

// Different ports on different threads, each with its own device: frames stay
// whole and in order while the threads also fill the shared error record.
TEST_F(CommPty, AWriteTheDeviceDoesNotTakeFailsInTimeAndThePortStaysUsable) {
  // The far end never reads: fill the line's output queue from the slave side
  // until it takes no more, as a stalled adapter would leave it.
  {
    const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // The kernel moves queued bytes on to the far side's line discipline a moment
    // later, which frees room again: full is when a pause leaves none.
    const std::vector<uint8_t> block(4096, 0x11);
    for (int round = 0; round < 50; ++round) {
      while (write(fd, block.data(), block.size()) > 0) {
      }
      ASSERT_EQ(errno, EAGAIN);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (write(fd, block.data(), 1) < 0 && errno == EAGAIN) break;
    }
    close(fd);
  }
  ASSERT_EQ(OpenOn(216, pty), 0) << LastError();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CommWrite(216, {0x55}), -1);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The write time-out is 1 s per byte; a generous bound above it.
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 5.0);
  const std::string error = LastError();
  EXPECT_NE(error.find("CommWrite (WriteFile)"), std::string::npos) << error;
  EXPECT_NE(error.find("Error (" + std::to_string(ETIMEDOUT) + ")"), std::string::npos) << error;

  // Once the far end reads again, the same port writes.
  std::vector<uint8_t> drained = pty.Read(2000, 100);
  EXPECT_GT(drained.size(), 4096u);
  EXPECT_EQ(CommWrite(216, {0x55, 0xAA}), 2) << LastError();
  EXPECT_EQ(pty.Read(), (std::vector<uint8_t>{0x55, 0xAA}));
}

TEST_F(CommPty, WaitingForInputWakesOnTheFirstByteAndSitsOutAHangUp) {
  using Clock = std::chrono::steady_clock;
  auto seconds_since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  auto line = std::make_unique<testkit::PtyPair>();
  ASSERT_EQ(OpenOn(217, *line), 0) << LastError();

  // The wait tightens the thread's timer slack for itself; the host's thread gets
  // its own back.
  const unsigned long host_slack = 123456;
  ASSERT_EQ(prctl(PR_SET_TIMERSLACK, host_slack, 0, 0, 0), 0);
  auto start = Clock::now();
  EXPECT_EQ(CommWaitInput(217, 0.05), 0);
  EXPECT_GE(seconds_since(start), 0.045);
  EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), static_cast<int>(host_slack));

  std::thread answer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    line->Write({0x42});
  });
  start = Clock::now();
  EXPECT_EQ(CommWaitInput(217, 5.0), 1);
  EXPECT_LT(seconds_since(start), 2.0) << "woken by the byte, not by the time-out";
  answer.join();
  EXPECT_EQ(CommWaitInput(217, 5.0), 1) << "a byte already waiting answers at once";
  EXPECT_EQ(ReadFor(217, 1), std::vector<uint8_t>{0x42});

  // The far end gone: poll would report the hang-up at once, every time; the wait
  // sits out its time instead, so a caller's loop does not spin.
  line.reset();
  start = Clock::now();
  EXPECT_EQ(CommWaitInput(217, 0.05), 0);
  EXPECT_GE(seconds_since(start), 0.045);
  EXPECT_EQ(CommWaitInput(218, 0.01), -1) << "a port never opened";
}

TEST(CommPtyThreads, TwoPortsRunSideBySide) {
  auto run = [](int n, bool& ok) {
    testkit::PtyPair line;
    testkit::ScopedComEnv env(n, line.SlavePath());
    ok = CommOpen(n, ComName(n), kSettings9600) == 0;
    for (int i = 0; ok && i < 20; ++i) {
      std::vector<uint8_t> frame = {0x96, static_cast<uint8_t>(n), static_cast<uint8_t>(i), 0x83};
      ok = CommWrite(n, frame) == 4 && line.Read() == frame;
      CommFlush(0);  // a refused call, recorded for this thread only
      ok = ok && LastError() == "Error (34): CommFlush - port number 0 is outside 1..255";
      line.Write({static_cast<uint8_t>(i), static_cast<uint8_t>(n)});
      ok = ok && ReadFor(n, 2) == std::vector<uint8_t>{static_cast<uint8_t>(i), static_cast<uint8_t>(n)};
    }
    ok = CommClose(n) == 0 && ok;
  };
  CommClose(0);  // this thread's own refusal, before the others start
  bool ok_a = false, ok_b = false;
  std::thread a(run, 214, std::ref(ok_a)), b(run, 215, std::ref(ok_b));
  a.join();
  b.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
  EXPECT_EQ(LastError(), "Error (34): CommClose - port number 0 is outside 1..255")
      << "the other threads' failures are not this thread's";
}

// Rates with a termios constant and rates without one (set through the
// arbitrary-rate interface) alike.
constexpr uint32_t kRates[] = {50,     300,    1200,   9600,   14400,  19200,  38400,   56000,   57600,
                               115200, 128000, 230400, 256000, 250000, 921600, 1000000, 4000000, 12345};

TEST(CommPtyRates, AnyRateIsAppliedAndReadBack) {
  testkit::PtyPair pty;
  testkit::ScopedComEnv env(213, pty.SlavePath());
  Platform& os = DefaultPlatform();
  Handle h = kInvalidHandle;
  ASSERT_EQ(os.Open(ComName(213), h), 0);
  for (uint32_t rate : kRates) {
    LineState state;
    ASSERT_EQ(os.GetLineState(h, state), 0);
    // (A pty holds on to 8 data bits and no parity, so only rate and stop bits show.)
    ASSERT_EQ(os.BuildLineState("baud=" + std::to_string(rate) + " parity=N data=8 stop=2", state), 0) << rate;
    ASSERT_EQ(os.SetLineState(h, state), 0) << rate;
    LineState back;
    ASSERT_EQ(os.GetLineState(h, back), 0);
    EXPECT_EQ(back, (LineState{rate, 'N', 8, 2}));
  }
  EXPECT_EQ(os.Close(h), 0);
  EXPECT_EQ(os.Close(h), EBADF) << "a released handle is never closed twice";
}

}  // namespace
}  // namespace rivo::serial
