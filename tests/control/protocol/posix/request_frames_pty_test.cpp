// Every command's request through the real serial path.
#include "tests/control/protocol/request_frame_cases.h"
#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::testkit {
namespace {

// The same frames through the real serial path: termios on a pseudo-terminal, read
// on its far end. Only the waits are virtual.
// A control on a pseudo-terminal with Delaytime 0; Sent() closes the port and returns
// what reached the far end.
struct PtyRivo {
  explicit PtyRivo(int16_t p) : port(p), env(p, pty.SlavePath()) {
    EXPECT_EQ(rivo.OpenComm(port, 9600), 0) << rivo.LastError();
    rivo.SetDelaytime(0);
  }
  Bytes Sent() {
    rivo.CloseComm(port);
    return pty.Read(1000, 20);
  }

  int16_t port;
  PtyPair pty;
  ScopedComEnv env;
  VirtualTime time;
  CRivo rivo;
};

class RequestFramesOverPty : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RequestFramesOverPty, ArriveByteForByte) {
  const FrameCase& c = GetParam();
  PtyRivo line(43);
  c.call(line.rivo, line.port);
  const Bytes expected = Hex(c.expected);
  const Bytes seen = line.Sent();
  ASSERT_GE(seen.size(), expected.size());
  EXPECT_EQ(ToHex(Bytes(seen.begin(), seen.begin() + static_cast<long>(expected.size()))), ToHex(expected));
}

INSTANTIATE_TEST_SUITE_P(Commands, RequestFramesOverPty, ::testing::ValuesIn(kFrames),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace rivo::testkit

namespace rivo::testkit {
namespace {

// A broadcast waits for nothing, so the next command's purge follows at once: it must
// not throw the broadcast away before the far end has it. (A real UART loses the
// frame for certain when the purge discards output; a pseudo-terminal only when the
// kernel has not yet moved the bytes to the far end, which a loaded machine shows.)
TEST(RequestFramesOverPtyInARow, NoFrameIsLostToTheNextCommandsPurge) {
  PtyRivo line(44);
  EXPECT_EQ(line.rivo.SetDisplay(line.port, 0, 2), 0);
  EXPECT_EQ(line.rivo.reStart(line.port, 1), -1);
  EXPECT_EQ(line.rivo.RevertFactroy(line.port, 1), -1);
  EXPECT_EQ(ToHex(line.Sent()), ToHex(Hex("96 34 55 88 00 FF E0 02 00 02 02 04 83"
                                          "96 34 55 88 01 FF F1 00 00 00 83"
                                          "96 34 55 88 01 FF F2 03 EE AB CD 88 EE 83"
                                          "96 34 55 88 01 FF 49 03 EE 12 34 C8 FC 83"
                                          "96 34 55 88 01 FF F1 00 00 00 83")));
}

}  // namespace
}  // namespace rivo::testkit
