// Parameter query, settings and administration against the simulated line.
#include "tests/integration/sim_line_fixture.h"

namespace rivo::testkit {
namespace {

using Configuration = SimLine;

// Three machines share the line. Each answers GetMachineParms with a 50-byte block whose byte 5 is
// its own number.
TEST_F(Configuration, EachMachineAnswersItsOwnNumberOnly) {
  sim::LineOptions o;
  o.machines = {1, 2, 3};
  StartLine(o);
  for (int m = 1; m <= 3; ++m) {
    Bytes block;
    ASSERT_EQ(rivo.GetMachineParms(kPort, m, block), 0) << "machine " << m;
    ASSERT_EQ(block.size(), 50u);
    EXPECT_EQ(block[5], m);
  }
  Bytes block{1, 2, 3};
  // No machine 4 answers, so the call returns -1 and the caller's buffer keeps its old contents.
  EXPECT_EQ(rivo.GetMachineParms(kPort, 4, block), -1);
  EXPECT_EQ(block, (Bytes{1, 2, 3}));
}

// Each setter's value must show at a fixed offset of the new-generation block: work mode at 13,
// the three level amounts at 16 to 18, cost at 19, pulse value high byte first at 34 and 35 (300 =
// 1*256 + 44), flowmeter check at 36, and consumer type at 38.
TEST_F(Configuration, SettingsWrittenShowInTheNextParameterBlock) {
  sim::LineOptions o;
  StartLine(o);
  ASSERT_EQ(rivo.SetLevelMoney(kPort, 1, 12, 34, 56), 0);
  ASSERT_EQ(rivo.setCostIn(kPort, 1, 25), 0);
  ASSERT_EQ(rivo.SetMachineWorkMode(kPort, 1, 3), 0);
  ASSERT_EQ(rivo.SetPulseValue(kPort, 1, 300), 0);
  ASSERT_EQ(rivo.SetChkFlowmeter(kPort, 1, 0), 0);
  ASSERT_EQ(rivo.SetConsumerType(kPort, 1, 1), 0);
  ASSERT_EQ(rivo.SetMaxaddMoney(kPort, 1, 65535), 0);
  ASSERT_EQ(rivo.SetDayMaxmoney(kPort, 1, 1234), 0);

  Bytes b;
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, b), 0);
  EXPECT_EQ(b[13], 3);
  EXPECT_EQ((Bytes{b[16], b[17], b[18]}), (Bytes{12, 34, 56}));
  EXPECT_EQ(b[19], 25);
  EXPECT_EQ(b[34] * 256 + b[35], 300);
  EXPECT_EQ(b[36], 0);
  EXPECT_EQ(b[38], 1);
  // The top-up and daily limits are checked in the simulated machine's own settings, not in the
  // block.
  const auto s = Machine(1).settings;
  EXPECT_EQ(s.max_topup, 65535);
  EXPECT_EQ(s.day_max, 1234);
}

// In the old-generation layout, the level amounts sit at 21 to 23 and the cost at 41.
TEST_F(Configuration, OlderGenerationBlockHasItsOwnPositions) {
  sim::LineOptions o;
  o.generation = sim::Generation::kOld;
  StartLine(o);
  ASSERT_EQ(rivo.SetLevelMoney(kPort, 1, 7, 8, 9), 0);
  ASSERT_EQ(rivo.setCostIn(kPort, 1, 42), 0);
  Bytes b;
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, b), 0);
  EXPECT_EQ(b[5], 1);
  EXPECT_EQ((Bytes{b[21], b[22], b[23]}), (Bytes{7, 8, 9}));
  EXPECT_EQ(b[41], 42);
  EXPECT_EQ((Bytes{b[47], b[48], b[49]}), (Bytes{0, 0, 0})) << "a 47-byte block is padded to 50";
}

TEST_F(Configuration, InfraredDistanceComesBackFromTheMachine) {
  StartLine({});
  int32_t rtn = -1, max = -1;
  // The machine echoes the distance it was given and reports 1000 as its maximum.
  ASSERT_EQ(rivo.SetInfraredDistance(kPort, 1, 500, rtn, max), 0);
  EXPECT_EQ(rtn, 500);
  EXPECT_EQ(max, 1000);
}

TEST_F(Configuration, RenumberedMachineAnswersOnlyUnderItsNewNumber) {
  StartLine({});
  // Once renumbered from 1 to 12, the machine ignores number 1, and byte 5 of its block reads 12.
  ASSERT_EQ(rivo.RenMachineNum(kPort, 1, 12), 0);
  Bytes b;
  EXPECT_EQ(rivo.GetMachineParms(kPort, 1, b), -1);
  ASSERT_EQ(rivo.GetMachineParms(kPort, 12, b), 0);
  EXPECT_EQ(b[5], 12);
}

TEST_F(Configuration, ClockAndAdministration) {
  StartLine({});
  uint8_t y = 11, mo = 12, d = 21, h = 14, mi = 5, s = 9, w = 3;
  ASSERT_EQ(rivo.SetTime(kPort, 1, y, mo, d, h, mi, s, w), 0);
  EXPECT_EQ(Machine(1).week, 3);
  EXPECT_EQ(rivo.reStart(kPort, 1), 0);
  EXPECT_EQ(rivo.RevertFactroy(kPort, 1), 0);
  const auto m = Machine(1);
  // Two restarts are counted after one reStart and one RevertFactroy, so the factory reset also
  // counts a restart, besides erasing flash once.
  EXPECT_EQ(m.restarts, 2u);
  EXPECT_EQ(m.factory_resets, 1u);
  EXPECT_EQ(m.flash_erases, 1u);
  EXPECT_EQ(rivo.SetDisplay(kPort, 1, 2), 0);
  EXPECT_EQ(rivo.SetOneDisplay(kPort, 1, 4), 0);
  EXPECT_EQ(rivo.SetSpareShow(kPort, 1, 2), 0);
}

}  // namespace
}  // namespace rivo::testkit
