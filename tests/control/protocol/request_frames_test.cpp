// Every command's request, byte for byte, against the worked examples.
#include "tests/control/protocol/request_frame_cases.h"
#include "tests/control/protocol/scripted_rivo.h"

namespace rivo::testkit {
namespace {

// Each kFrames case runs on a fresh scripted control whose SetUp clears port.writes, so the writes
// seen belong to that one command.
class RequestFrames : public ScriptedRivo, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RequestFrames, AreSentByteForByte) {
  const FrameCase& c = GetParam();
  rivo.SetDelaytime(1);
  c.call(rivo, kPort);
  ASSERT_FALSE(port.writes.empty()) << "nothing was sent";
  // Only the first write is compared, so any later frames a command sends do not matter here.
  EXPECT_EQ(ToHex(port.writes.front()), ToHex(Hex(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Commands, RequestFrames, ::testing::ValuesIn(kFrames),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace rivo::testkit
