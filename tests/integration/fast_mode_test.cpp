// Fast exchanges against the simulated line on a real pseudo-terminal, paced at the
// line's rate with a device answer delay: records and parameter blocks read whole
// and right, a two-wire echo, and a late reply still on the wire when the next
// request is due.
#include <string>

#include "control/serial/comm.h"
#include "tests/integration/sim_line_fixture.h"

namespace rivo::testkit {
namespace {

struct PacedCase {
  int baud;
  sim::Generation generation;
  size_t block_length;
};

class FastOnAPacedLine : public SimLine, public ::testing::WithParamInterface<PacedCase> {};

TEST_P(FastOnAPacedLine, ReadsEveryRecordAndTheWholeParameterBlock) {
  const PacedCase& c = GetParam();
  sim::LineOptions o;
  o.baud = c.baud;
  o.generation = c.generation;
  o.records = 12;
  StartPacedLine(o);
  rivo.SetFastMode(1);

  Bytes block;
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, block), 0) << rivo.LastError();
  EXPECT_EQ(block[c.block_length - 1], 0x83) << "the block's end byte: none of it was cut off";
  EXPECT_EQ(block[c.block_length], 0x00);

  const auto held = Machine(1).records;
  ASSERT_EQ(held.size(), 12u);
  for (int pos = 1; pos <= 12; ++pos) {
    std::string text;
    ASSERT_EQ(rivo.GetOneRecord(kPort, 1, pos, text), 0) << "position " << pos << ": " << rivo.LastError();
    EXPECT_EQ(text, ExpectedRecordText(held[static_cast<size_t>(pos - 1)], false));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FastOnAPacedLine,
                         ::testing::Values(PacedCase{9600, sim::Generation::kNew, 49},
                                           PacedCase{9600, sim::Generation::kOld, 47},
                                           PacedCase{115200, sim::Generation::kNew, 49},
                                           PacedCase{14400, sim::Generation::kOld, 47}));

struct EchoLineCase {
  const char* name;
  bool fast;
  bool suppress;
  bool read_right;          // every record reads right; else none does
  int32_t frame_check = 0;  // the default: automatic in fast mode
};

class EchoOnAPacedLine : public SimLine, public ::testing::WithParamInterface<EchoLineCase> {};

TEST_P(EchoOnAPacedLine, IsDroppedOnlyWhenAskedTo) {
  const EchoLineCase& c = GetParam();
  sim::LineOptions o;
  o.baud = 19200;
  o.records = 2;
  std::string error;
  o.faults.push_back(*sim::ParseFaultRule("echo", error));
  StartPacedLine(o);
  rivo.SetFastMode(c.fast);
  rivo.SetEchoSuppress(c.suppress);
  rivo.SetFrameCheck(c.frame_check);
  const auto held = Machine(1).records;
  for (int pos = 1; pos <= 2; ++pos) {
    std::string text;
    const int32_t r = rivo.GetOneRecord(kPort, 1, pos, text);
    const std::string expected = ExpectedRecordText(held[static_cast<size_t>(pos - 1)], false);
    if (c.read_right) {
      ASSERT_EQ(r, 0) << c.name << " position " << pos << ": " << rivo.LastError();
      EXPECT_EQ(text, expected) << c.name << " position " << pos;
    } else {
      // Usually -1 (echo and reply together are no reply's length). The gap rule
      // alone may also cut echo and reply at a pause of a starved simulator and
      // deliver that: either way the record is not read.
      EXPECT_FALSE(r == 0 && text == expected) << c.name << " position " << pos << ": the echo was dropped unasked";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EchoOnAPacedLine,
    ::testing::Values(EchoLineCase{"Fast", true, true, true}, EchoLineCase{"Seed", false, true, true},
                      // The echo is a frame of another length: not a reply.
                      EchoLineCase{"FastWithoutSuppressionTheFrameCheckDropsIt", true, false, true},
                      EchoLineCase{"FastWithoutSuppressionOrFrameCheck", true, false, false, 2}),
    [](const ::testing::TestParamInfo<EchoLineCase>& p) { return std::string(p.param.name); });

TEST_F(SimLine, FastModeDrainsALateReplyThatIsStillArriving) {
  // At 1200 baud a record takes 250 ms on the wire. Machine 1 answers 0.85 s late,
  // so its record is still coming in when the call gives up after 1 s and the
  // next call, to machine 2, begins.
  sim::LineOptions o;
  o.baud = 1200;
  o.machines = {1, 2};
  o.records = 1;
  o.late_by = std::chrono::milliseconds(850);
  std::string error;
  o.faults.push_back(*sim::ParseFaultRule("1:late=1", error));
  StartPacedLine(o);
  rivo.SetFastMode(1);
  std::string text;
  // A starved test thread may only look after the whole late reply is in: then it is
  // machine 1's own record, taken whole, and there is nothing left to drain.
  if (rivo.GetOneRecord(kPort, 1, 1, text) == 0) {
    EXPECT_EQ(text, ExpectedRecordText(Machine(1).records.at(0), false));
  } else {
    // A starved simulator may begin the late reply only after the call gave up:
    // the next call begins once it is on the wire, as this test is about. (One that
    // begins after the next request is any machine's reply as far as the line can
    // tell; careful reads are for that.)
    ASSERT_EQ(serial::CommWaitInput(kPort, 2.0), 1) << "machine 1's late reply never came";
  }
  const auto held = Machine(2).records;
  rivo.SetDelaytime(3);  // the drain and the whole exchange, however busy the machine
  ASSERT_EQ(rivo.GetOneRecord(kPort, 2, 1, text), 0) << rivo.LastError();
  EXPECT_EQ(text, ExpectedRecordText(held.at(0), false)) << "machine 2's record, not the tail of machine 1's";
}

}  // namespace
}  // namespace rivo::testkit
