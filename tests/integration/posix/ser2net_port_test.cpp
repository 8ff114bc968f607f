// The control over a real serial device server: Debian's ser2net, started here on
// free local ports with its connector on a rivo-sim pseudo-terminal (or a bare
// one), reached through RIVO_COM<n> = tcp://... or rfc2217://...

#include <termios.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/rivo.h"
#include "sim/line.h"
#include "tests/support/environment.h"
#include "tests/support/pty_pair.h"
#include "tests/support/ser2net_server.h"
#include "tests/support/sim_record_text.h"

namespace rivo {
namespace {

using testkit::Ser2net;
using testkit::Ser2netLine;

// One way of reaching the line: rfc2217 picks the server connector's protocol, and fast decides
// the RIVO_COM71_FAST value.
struct Way {
  const char* name;
  bool rfc2217;
  bool fast;
};

class Ser2netWays : public ::testing::TestWithParam<Way> {};

TEST_P(Ser2netWays, RecordsAreReadThroughTheDeviceServer) {
  constexpr int16_t kPort = 71;
  sim::LineOptions options;
  options.machines = {1, 2};
  options.records = 6;
  // Unpaced replies with a 1 ms answer delay keep the test quick.
  options.pacing = false;
  options.answer_delay = std::chrono::milliseconds(1);
  sim::Line line(options);
  ASSERT_TRUE(line.Start()) << line.Error();
  Ser2net server({Ser2netLine{line.SlavePath(), GetParam().rfc2217}});
  ASSERT_TRUE(server.Start()) << server.Error();
  // These scoped variables point port 71 at the server for this test only. The seed ways set the
  // fast variable to an empty string.
  testkit::ScopedEnv device("RIVO_COM71", server.Address(0));
  testkit::ScopedEnv fast("RIVO_COM71_FAST", GetParam().fast ? "1" : "");

  CRivo rivo;
  ASSERT_EQ(rivo.OpenComm(kPort, 9600), 0) << rivo.LastError();
  rivo.SetDelaytime(2);
  for (int machine : options.machines) {
    Variant count;
    ASSERT_EQ(rivo.GetRecordCount(kPort, static_cast<int16_t>(machine), count), 0) << rivo.LastError();
    // GetRecordCount returns the count as a double inside the Variant.
    EXPECT_EQ(std::get<double>(count), 6);
    const sim::MachineState held = line.Machine(machine).value();
    // Positions 1 and 6 are the first and last of the six records. Each must match the text built
    // from the machine's own record.
    for (int position : {1, 6}) {
      std::string text;
      ASSERT_EQ(rivo.GetOneRecord(kPort, machine, position, text), 0) << rivo.LastError();
      EXPECT_EQ(text, testkit::ExpectedRecordText(held.records[position - 1], false))
          << "machine " << machine << " position " << position;
    }
  }
  EXPECT_EQ(rivo.CloseComm(kPort), 0);
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, Ser2netWays,
                         ::testing::Values(Way{"raw_seed", false, false}, Way{"raw_fast", false, true},
                                           Way{"rfc2217_seed", true, false}, Way{"rfc2217_fast", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns the output speed set on fd, or B0 when tcgetattr fails, which matches neither expected
// speed.
speed_t SpeedOf(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 ? cfgetospeed(&t) : B0;
}

// The server starts the far line at 9600, so each OpenComm at 19200 and then 115200 must visibly
// change the pty's speed through RFC 2217.
TEST(Ser2netRfc2217, OpenCommSetsTheRateOfTheFarLine) {
  testkit::PtyPair pty;
  Ser2net server({Ser2netLine{pty.SlavePath(), true, 9600}});
  ASSERT_TRUE(server.Start()) << server.Error();
  testkit::ScopedEnv device("RIVO_COM72", server.Address(0));
  CRivo rivo;
  for (const auto& [baud, speed] : std::vector<std::pair<int32_t, speed_t>>{{19200, B19200}, {115200, B115200}}) {
    ASSERT_EQ(rivo.OpenComm(72, baud), 0) << rivo.LastError();
    // (A pty's master and slave share their settings.)
    EXPECT_EQ(SpeedOf(pty.MasterFd()), speed) << baud;
    EXPECT_EQ(rivo.CloseComm(72), 0);
  }
}

TEST(Ser2netServer, AStoppedServerIsAConnectionRefused) {
  testkit::PtyPair pty;
  Ser2net server({Ser2netLine{pty.SlavePath(), false}});
  ASSERT_TRUE(server.Start()) << server.Error();
  server.Kill();
  testkit::ScopedEnv device("RIVO_COM74", server.Address(0));
  CRivo rivo;
  // 111 is the Linux errno for a refused connection. LastError names the local address and the
  // server's port.
  EXPECT_EQ(rivo.OpenComm(74, 9600), 111);
  EXPECT_EQ(rivo.LastError(), "Error (111): CommOpen (CreateFile) - connect to 127.0.0.1:" +
                                  std::to_string(server.Port(0)) + ": connection refused");
}

TEST(Ser2netServer, ARestartedServerIsReachedAgainByTheNextCall) {
  sim::LineOptions options;
  options.records = 3;
  options.pacing = false;
  options.answer_delay = std::chrono::milliseconds(1);
  sim::Line line(options);
  ASSERT_TRUE(line.Start()) << line.Error();
  Ser2net server({Ser2netLine{line.SlavePath(), true}});
  ASSERT_TRUE(server.Start()) << server.Error();
  testkit::ScopedEnv device("RIVO_COM75", server.Address(0));
  CRivo rivo;
  ASSERT_EQ(rivo.OpenComm(75, 9600), 0) << rivo.LastError();
  rivo.SetDelaytime(1);
  Variant count;
  ASSERT_EQ(rivo.GetRecordCount(75, 1, count), 0) << rivo.LastError();

  server.Kill();
  // While the server is down, the call fails with -1, and LastError names the server's address.
  EXPECT_EQ(rivo.GetRecordCount(75, 1, count), -1);
  EXPECT_NE(rivo.LastError().find("127.0.0.1:" + std::to_string(server.Port(0))), std::string::npos)
      << rivo.LastError();
  ASSERT_TRUE(server.Start()) << server.Error();
  // The call after the failure connects again (once), sets the line and sends.
  ASSERT_EQ(rivo.GetRecordCount(75, 1, count), 0) << rivo.LastError();
  // No new OpenComm is made after the restart; the existing port reaches the server again by
  // itself.
  EXPECT_EQ(std::get<double>(count), 3);
}

}  // namespace
}  // namespace rivo
