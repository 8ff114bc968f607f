// The line on a real pseudo-terminal: wire timing, the published link, clients that come
// and go, a device that vanishes, bad frames, and the log file.
#include "sim/line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/command_table.h"
#include "tests/sim/raw_client.h"

namespace rivo::sim::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Falls back to /tmp/ when TempDir is empty; the pid in the name keeps test processes running at
// once from sharing a path.
std::string TempPath(const std::string& name) {
  return (::testing::TempDir().empty() ? std::string("/tmp/") : ::testing::TempDir()) + "rivo-sim-" +
         std::to_string(getpid()) + "-" + name;
}

// readlink does not NUL-terminate, so only its returned length is used; an error or an ordinary
// file gives false.
bool IsSymlinkTo(const std::string& link, const std::string& target) {
  char buffer[512];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  return n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == target;
}

// Time from the end of the request's write to the last reply byte.
double ReplyMilliseconds(int baud, std::size_t expected) {
  // Three records so position 1 exists; answer_delay 0 leaves only wire time. The request is 14
  // bytes (11 plus 3 data) and the record reply is 30.
  LineOptions o;
  o.records = 3;
  o.baud = baud;
  o.answer_delay = milliseconds(0);
  Line line(o);
  EXPECT_TRUE(line.Start()) << line.Error();
  RawClient client(line.SlavePath());
  // The clock starts before Write, so the measured time covers the request's own wire time too.
  const auto start = Clock::now();
  client.Write(Request(1, code::kGetOneRecord, {0, 0, 1}));
  const auto reply = client.ReadExactly(expected, milliseconds(2000));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  EXPECT_EQ(reply.size(), expected);
  return ms;
}

TEST(LineTiming, ThirtyBytesTakeTheirWireTime) {
  // 30 bytes of 10 bits: 31.25 ms at 9600 baud, 2.6 ms at 115200.
  EXPECT_GE(ReplyMilliseconds(9600, 30), 31.25);
  // The quickest of three: a busy machine may hold any one of them back.
  double fast = ReplyMilliseconds(115200, 30);
  // Two more runs at 115200; only the fastest of the three is compared.
  for (int i = 0; i < 2; ++i) fast = std::min(fast, ReplyMilliseconds(115200, 30));
  EXPECT_GE(fast, 2.6);
  EXPECT_LT(fast, 31.25);  // and the faster line is really faster
}

// 44 × 10 / 9.6 ≈ 45.8 ms: a reply sent before the request finished arriving would come in under
// this bound.
TEST(LineTiming, TheAnswerWaitsForTheRequestToComeOffTheWire) {
  // A 14-byte request and a 30-byte reply: 44 bytes of 10 bits, 45.8 ms at 9600 baud.
  EXPECT_GE(ReplyMilliseconds(9600, 30), 44 * 10 / 9.6);
}

// At 50 baud a paced 49-byte reply could not arrive within the 1000 ms read limit, so receiving it
// proves pacing is off.
TEST(LineTiming, ANotPacedLineIsNotHeldBack) {
  LineOptions o;
  o.pacing = false;
  o.answer_delay = milliseconds(0);
  o.baud = 50;  // would take 6 s per reply if it were paced
  Line line(o);
  ASSERT_TRUE(line.Start()) << line.Error();
  RawClient client(line.SlavePath());
  client.Write(Request(1, code::kGetMachineParms, {}));
  EXPECT_EQ(client.ReadExactly(49, milliseconds(1000)).size(), 49u);
}

// The link must point at the slave path while the line runs; three clients in a row open it by the
// link and each gets the 12-byte restart answer. Stop must remove the link, so lstat fails.
TEST(LineLink, PublishedWhileRunningRemovedOnStopAndClientsMayReopen) {
  const std::string link = TempPath("com1");
  LineOptions o;
  o.link = link;
  o.pacing = false;
  {
    Line line(o);
    ASSERT_TRUE(line.Start()) << line.Error();
    EXPECT_TRUE(IsSymlinkTo(link, line.SlavePath()));
    for (int round = 0; round < 3; ++round) {  // the line stays up while clients come and go
      RawClient client(link);
      ASSERT_TRUE(client.IsOpen());
      client.Write(Request(1, code::kReStart, {}));
      EXPECT_EQ(client.ReadExactly(12, milliseconds(1000)).size(), 12u) << round;
    }
    line.Stop();
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0);
  }
}

// A symlink left pointing nowhere is replaced by one to the new slave. A regular file at the link
// path makes Start fail with "not a symlink", and its content must be left as it was.
TEST(LineLink, AStaleLinkIsReplacedButAFileIsNot) {
  const std::string link = TempPath("stale");
  ASSERT_EQ(symlink("/dev/pts/nonexistent", link.c_str()), 0);
  LineOptions o;
  o.link = link;
  {
    Line line(o);
    ASSERT_TRUE(line.Start()) << line.Error();
    EXPECT_TRUE(IsSymlinkTo(link, line.SlavePath()));
  }
  const std::string file = TempPath("file");
  std::ofstream(file) << "keep me";
  o.link = file;
  Line refused(o);
  EXPECT_FALSE(refused.Start());
  EXPECT_NE(refused.Error().find("not a symlink"), std::string::npos) << refused.Error();
  std::ifstream in(file);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
  unlink(file.c_str());
}

// With the rule vanish=2, two frames are answered and then the device goes away. The read loop
// stops at the first read of 0 or less, or at the 2 s deadline. The line is then given up to 500
// ms to stop running, and its link must be gone.
TEST(LineVanish, ClientsReadEndOfFileAndTheLinkGoes) {
  const std::string link = TempPath("vanish");
  LineOptions o;
  o.link = link;
  o.pacing = false;
  std::string error;
  o.faults = {*ParseFaultRule("vanish=2", error)};
  Line line(o);
  ASSERT_TRUE(line.Start()) << line.Error();
  RawClient client(line.SlavePath());
  client.Write(Request(1, code::kReStart, {}));
  EXPECT_EQ(client.ReadExactly(12, milliseconds(1000)).size(), 12u);
  client.Write(Request(1, code::kReStart, {}));
  EXPECT_EQ(client.ReadExactly(12, milliseconds(1000)).size(), 12u);  // the last frame is still answered
  // Then end of file (a read of 0), or an error on some kernels: never a hang.
  const auto deadline = Clock::now() + milliseconds(2000);
  long n = -1;
  while (Clock::now() < deadline && (n = client.ReadOnce(milliseconds(100))) > 0) {
  }
  EXPECT_LE(n, 0);
  for (int i = 0; i < 50 && line.Running(); ++i) usleep(10000);
  EXPECT_TRUE(line.Vanished());
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0);
}

// For an 11-byte frame, byte 9 is the sum and byte 10 the end byte; together with unknown code
// 0x99, all three must go unanswered.
TEST(LineFrames, BadFramesGetNoAnswerAndNoiseIsSkipped) {
  LineOptions o;
  o.pacing = false;
  Line line(o);
  ASSERT_TRUE(line.Start()) << line.Error();
  RawClient client(line.SlavePath());
  std::vector<uint8_t> bad_check = Request(1, code::kGetMachineParms, {});
  bad_check[9] = 0x01;
  std::vector<uint8_t> bad_end = Request(1, code::kGetMachineParms, {});
  bad_end[10] = 0x00;
  for (const auto& frame : {bad_check, bad_end, Request(1, 0x99, {})}) {
    client.Write(frame);
    EXPECT_TRUE(client.ReadUntilQuiet(milliseconds(100), milliseconds(300)).empty());
  }
  // Five noise bytes, including a lone 96, ahead of a good frame: the log must show them as one
  // skipped entry and the frame as answered.
  std::vector<uint8_t> noisy{0x00, 0xFF, 0x83, 0x96, 0x11};
  const auto good = Request(1, code::kReStart, {});
  noisy.insert(noisy.end(), good.begin(), good.end());
  client.Write(noisy);
  EXPECT_EQ(client.ReadExactly(12, milliseconds(1000)).size(), 12u);

  std::vector<std::string> verdicts;
  for (const LogEntry& e : line.Log()) {
    if (e.direction == Direction::kIn) verdicts.emplace_back(ToString(e.verdict));
  }
  EXPECT_EQ(verdicts, (std::vector<std::string>{"rejected", "rejected", "rejected", "skipped", "answered"}));
}

// The 200 ms pause is longer than the 50 ms frame_timeout, so the first 6 bytes are logged as a
// rejected "incomplete frame" before the whole frame is answered.
TEST(LineFrames, APartialFrameIsGivenUpAfterTheLineGoesQuiet) {
  LineOptions o;
  o.pacing = false;
  o.frame_timeout = milliseconds(50);
  Line line(o);
  ASSERT_TRUE(line.Start()) << line.Error();
  RawClient client(line.SlavePath());
  const auto frame = Request(1, code::kReStart, {});
  client.Write(std::vector<uint8_t>(frame.begin(), frame.begin() + 6));
  usleep(200000);
  client.Write(frame);
  EXPECT_EQ(client.ReadExactly(12, milliseconds(1000)).size(), 12u);
  const auto log = line.Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].verdict, Verdict::kRejected);
  EXPECT_EQ(log[0].note, "incomplete frame");
}

// Three log lines: the request received (rx, answered), its reply sent (tx), and a request to
// machine 7, which no machine holds (no-machine). The 100 ms sleep lets that last request be
// logged before the line is destroyed. Times must not go backwards.
TEST(LineLog, JsonLinesFileHoldsEveryFrameBothWays) {
  const std::string path = TempPath("log.jsonl");
  LineOptions o;
  o.log_file = path;
  o.pacing = false;
  {
    Line line(o);
    ASSERT_TRUE(line.Start()) << line.Error();
    RawClient client(line.SlavePath());
    client.Write(Request(1, code::kGetRecordCount, {}));
    ASSERT_EQ(client.ReadExactly(22, milliseconds(1000)).size(), 22u);
    client.Write(Request(7, code::kGetRecordCount, {}));
    usleep(100000);
  }
  std::ifstream in(path);
  std::vector<nlohmann::json> lines;
  for (std::string text; std::getline(in, text);) lines.push_back(nlohmann::json::parse(text));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["dir"], "rx");
  EXPECT_EQ(lines[0]["bytes"], "96 34 55 88 01 FF 36 00 00 00 83");
  EXPECT_EQ(lines[0]["verdict"], "answered");
  EXPECT_EQ(lines[1]["dir"], "tx");
  EXPECT_EQ(lines[1]["verdict"], "reply");
  EXPECT_EQ(lines[2]["verdict"], "no-machine");
  EXPECT_EQ(lines[2]["machine"], 7);
  EXPECT_LE(lines[0]["t"].get<double>(), lines[1]["t"].get<double>());
  unlink(path.c_str());
}

// late=1 with a 60 s late_by holds a reply back; Stop must still return within 5 s and leave the
// line not running.
TEST(LineStop, StopsPromptlyWhileAReplyIsStillDue) {
  LineOptions o;
  std::string error;
  o.faults = {*ParseFaultRule("late=1", error)};
  o.late_by = milliseconds(60000);
  Line line(o);
  ASSERT_TRUE(line.Start()) << line.Error();
  RawClient client(line.SlavePath());
  client.Write(Request(1, code::kReStart, {}));
  usleep(50000);
  const auto start = Clock::now();
  line.Stop();
  EXPECT_LT(Clock::now() - start, milliseconds(5000));
  EXPECT_FALSE(line.Running());
}

// An empty machine list must make Start fail with an error message that contains no newline.
TEST(LineStart, RefusesBadOptionsWithOneLine) {
  LineOptions o;
  o.machines = {};
  Line line(o);
  EXPECT_FALSE(line.Start());
  EXPECT_FALSE(line.Error().empty());
  EXPECT_EQ(line.Error().find('\n'), std::string::npos);
  EXPECT_FALSE(line.Running());
}

}  // namespace
}  // namespace rivo::sim::testing
