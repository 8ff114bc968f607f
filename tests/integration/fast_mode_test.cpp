// Fast exchanges against the simulated line on a real pseudo-terminal, paced at the
// line's rate with a device answer delay: records and parameter blocks read whole
// and right, a two-wire echo, and a late reply still on the wire when the next
// request is due.
#include <string>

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
  int32_t expected;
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
    ASSERT_EQ(rivo.GetOneRecord(kPort, 1, pos, text), c.expected) << c.name << " position " << pos;
    if (c.expected == 0) {
      EXPECT_EQ(text, ExpectedRecordText(held[static_cast<size_t>(pos - 1)], false));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EchoOnAPacedLine,
                         ::testing::Values(EchoLineCase{"Fast", true, true, 0}, EchoLineCase{"Seed", false, true, 0},
                                           // The echo is a frame of another length: not a reply.
                                           EchoLineCase{"FastWithoutSuppressionTheFrameCheckDropsIt", true, false, 0},
                                           EchoLineCase{"FastWithoutSuppressionOrFrameCheck", true, false, -1, 2}),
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
  EXPECT_EQ(rivo.GetOneRecord(kPort, 1, 1, text), -1);
  const auto held = Machine(2).records;
  ASSERT_EQ(rivo.GetOneRecord(kPort, 2, 1, text), 0) << rivo.LastError();
  EXPECT_EQ(text, ExpectedRecordText(held.at(0), false)) << "machine 2's record, not the tail of machine 1's";
}

}  // namespace
}  // namespace rivo::testkit
