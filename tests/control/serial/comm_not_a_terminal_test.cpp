// A path that is not a terminal device named as a port: a file, a pipe, a device
// that is no tty. The open is refused and the port is not left open, so no later
// command writes its frame into a file and takes the file's bytes for a reply.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "control/rivo.h"
#include "control/serial/comm.h"
#include "tests/control/serial/scripted_comm_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/virtual_clock.h"

namespace rivo::serial {
namespace {

using testkit::ComName;
using testkit::kSettings9600;

std::string LastError() {
  std::string text;
  CommGetError(text);
  return text;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NotATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/rivo-notty-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    file_ = dir_ + "/port";
    // What a record reply would look like: 30 bytes the control must never take.
    std::ofstream(file_, std::ios::binary) << std::string(30, '\x11');
    fifo_ = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    unlink(file_.c_str());
    unlink(fifo_.c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_, file_, fifo_;
};

TEST_F(NotATerminal, OpenIsRefusedAndThePortStaysClosed) {
  const struct {
    const char* what;
    std::string path;
    int code;
  } cases[] = {
      {"a regular file", file_, ENOTTY},
      {"a named pipe", fifo_, ENOTTY},
      {"a device that is no terminal", "/dev/null", ENOTTY},
      {"a folder", dir_, EISDIR},
  };
  int port = 230;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScopedComEnv env(port, c.path);
    EXPECT_EQ(CommOpen(port, ComName(port), kSettings9600), c.code);
    EXPECT_NE(LastError().find("CommOpen (CreateFile)"), std::string::npos) << LastError();
    // Not "Port in use.": nothing was left open.
    EXPECT_EQ(CommOpen(port, ComName(port), kSettings9600), c.code) << LastError();
    EXPECT_EQ(CommWrite(port, {0x96, 0x34}), -1);
    EXPECT_EQ(CommClose(port), 0);
    ++port;
  }
  EXPECT_EQ(Contents(file_), std::string(30, '\x11')) << "nothing was written into the file";
}

TEST_F(NotATerminal, TheControlReadsNoRecordFromAFile) {
  testkit::VirtualTime time;
  testkit::ScopedComEnv env(240, file_);
  CRivo control;
  EXPECT_EQ(control.OpenComm(240, 9600), ENOTTY);
  std::string record = "untouched";
  EXPECT_EQ(control.GetOneRecord(240, 1, 1, record), -1);
  EXPECT_EQ(record, "untouched");
  EXPECT_EQ(Contents(file_), std::string(30, '\x11'));
  control.CloseComm(240);
}

// A real terminal still opens; its refused settings keep the port in use until closed.
TEST_F(NotATerminal, ATerminalStillOpens) {
  testkit::PtyPair pty;
  testkit::ScopedComEnv env(245, pty.SlavePath());
  EXPECT_EQ(CommOpen(245, ComName(245), kSettings9600), 0) << LastError();
  EXPECT_EQ(CommClose(245), 0);
}

}  // namespace
}  // namespace rivo::serial
