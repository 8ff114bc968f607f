// Writes change the machine, and the next query shows it.
#include <gtest/gtest.h>

#include "sim/command_table.h"
#include "tests/sim/engine_fixture.h"

namespace rivo::sim::testing {
namespace {

using namespace code;

// Three machines with 25 records each; Ask sends one request to the engine Make built and returns
// the reply bytes, empty when nothing answers.
class MachineStateTest : public EngineTest {
 protected:
  void SetUp() override {
    LineOptions o;
    o.machines = {1, 2, 3};
    o.records = 25;
    Make(o);
  }
  // The parameter block: 49 bytes in the default generation.
  std::vector<uint8_t> Block(uint8_t machine) { return Ask(machine, kGetMachineParms); }
};

// Each write gets a 12-byte acknowledgement (infrared 13). The rate data is the lead byte 03,
// three rates, then each rate's bitwise complement (F5 = ~10, EB = ~20, E1 = ~30). In the block:
// machine number at 5, work mode at 13, rates at 16..18, cost at 19, infrared at 20 and 21, pulse
// value at 34..35 (01 2C = 300), flowmeter check at 36 and consumer type at 38.
TEST_F(MachineStateTest, SettingsWrittenShowInTheNextNewerBlock) {
  ASSERT_EQ(Ask(2, kSetLevelMoney, {0x03, 10, 20, 30, 0xF5, 0xEB, 0xE1}).size(), 12u);
  ASSERT_EQ(Ask(2, kSetCostIn, {0x00, 45}).size(), 12u);
  ASSERT_EQ(Ask(2, kSetMachineWorkMode, {4}).size(), 12u);
  ASSERT_EQ(Ask(2, kSetPulseValue, {0x01, 0x2C}).size(), 12u);
  ASSERT_EQ(Ask(2, kSetChkFlowmeter, {0}).size(), 12u);
  ASSERT_EQ(Ask(2, kSetConsumerType, {1}).size(), 12u);
  ASSERT_EQ(Ask(2, kSetInfrared, {0x00, 0}).size(), 13u);
  ASSERT_EQ(Ask(2, kSetOneDisplay, {0x00, 2}).size(), 12u);

  const std::vector<uint8_t> b = Block(2);
  ASSERT_EQ(b.size(), 49u);
  EXPECT_EQ(b[5], 2);
  EXPECT_EQ((std::vector<uint8_t>{b[16], b[17], b[18]}), (std::vector<uint8_t>{10, 20, 30}));
  EXPECT_EQ(b[19], 45);
  EXPECT_EQ(b[13], 4);
  EXPECT_EQ(Be16At(b, 34), 300u);
  EXPECT_EQ(b[36], 0);
  EXPECT_EQ(b[38], 1);
  EXPECT_EQ(b[20], 0);
  EXPECT_EQ(b[21], 2);
  // The other machines kept their own settings.
  EXPECT_EQ(Block(1)[19], MachineSettings{}.interval);
}

// The count reply is 22 bytes with a big-endian count at 9..10. A record reply is 30 bytes, with
// the serial at 9..10 and time at 15..20 (two-digit year, month, day, hour, minute, second). Times
// must rise strictly with position.
TEST_F(MachineStateTest, TwentyFiveRecordsAreCountedAndReadInOrder) {
  const std::vector<uint8_t> count = Ask(3, kGetRecordCount);
  ASSERT_EQ(count.size(), 22u);
  EXPECT_EQ(Be16At(count, 9), 25u);
  int64_t last_time = 0;
  for (unsigned position = 1; position <= 25; ++position) {
    const auto r = Ask(3, kGetOneRecord, {0, 0, static_cast<uint8_t>(position)});
    ASSERT_EQ(r.size(), 30u) << position;
    EXPECT_EQ(Be16At(r, 9), position);  // serials 1..25 in position order
    const CivilTime t{FullYear(r[15]), r[16], r[17], r[18], r[19], r[20]};
    ASSERT_TRUE(IsValid(t)) << position;
    EXPECT_GT(ToSeconds(t), last_time) << position;
    last_time = ToSeconds(t);
  }
  // A position past the end is not a record.
  EXPECT_EQ(Ask(3, kGetOneRecord, {0, 0, 26}).size(), 12u);
}

// After renumbering 1 to 9, number 1 gets no answer and kNoMachine, and the block shows 9 at bytes
// 4 and 5. Taking 2, which machine 2 already has, is refused, and machine 2 keeps its number.
TEST_F(MachineStateTest, RenumberedMachineAnswersOnlyUnderItsNewNumber) {
  ASSERT_EQ(Ask(1, kRenMachineNum, {0x00, 9}).size(), 12u);
  EXPECT_TRUE(Ask(1, kGetMachineParms).empty());
  EXPECT_EQ(LastVerdict(), Verdict::kNoMachine);
  const auto b = Block(9);
  ASSERT_EQ(b.size(), 49u);
  EXPECT_EQ(b[4], 9);
  EXPECT_EQ(b[5], 9);
  // Taking a number another machine has would make two machines answer at once.
  EXPECT_TRUE(Ask(9, kRenMachineNum, {0x00, 2}).empty());
  EXPECT_EQ(LastVerdict(), Verdict::kRefused);
  EXPECT_EQ(Block(2)[5], 2);
}

// A card is added as lead byte 01 and a 4-byte big-endian number; a repeat leaves the list as it
// was. The block holds the list size at 42..43.
TEST_F(MachineStateTest, LostCardListGrowsAndShrinksInTheBlock) {
  Ask(1, kDownUsers, {0x01, 0x1A, 0x2B, 0x3C, 0x4D});
  Ask(1, kDownUsers, {0x01, 0x00, 0xAB, 0xCD, 0xEF});
  Ask(1, kDownUsers, {0x01, 0x1A, 0x2B, 0x3C, 0x4D});  // already listed: once only
  EXPECT_EQ(Be16At(Block(1), 42), 2u);
  EXPECT_EQ(State(1).lost_cards, (std::vector<uint32_t>{0x1A2B3C4D, 0x00ABCDEF}));
  Ask(1, kDelOneLoseCard, {0x01, 0x1A, 0x2B, 0x3C, 0x4D});
  EXPECT_EQ(Be16At(Block(1), 42), 1u);
  Ask(1, kDelAllLoseCard, {0xEE, 0x12, 0x34});
  EXPECT_EQ(Be16At(Block(1), 42), 0u);
}

// The delete request carries position 00 00 02 and then its complement FF FD. After the delete,
// position 2 holds what was third, and once all records are gone the current-record request gets
// the 12-byte reply.
TEST_F(MachineStateTest, DeletingRecordsChangesTheStore) {
  const Record third = State(1).records[2];
  ASSERT_EQ(Ask(1, kDeloneRecord, {0x00, 0x00, 0x02, 0xFF, 0xFD}).size(), 12u);
  EXPECT_EQ(Be16At(Ask(1, kGetRecordCount), 9), 24u);
  EXPECT_EQ(Be16At(Ask(1, kGetOneRecord, {0, 0, 2}), 9), third.serial);  // the later ones moved up
  ASSERT_EQ(Ask(1, kDelALLRecord, {0xEE, 0x34, 0x56}).size(), 12u);
  EXPECT_EQ(Be16At(Ask(1, kGetRecordCount), 9), 0u);
  EXPECT_EQ(Ask(1, kGetCurRecord).size(), 12u);  // nothing to show
}

// Byte 25 of a record reply is its read flag: a plain read reports the flag as it was and then
// sets it. A forced read never sets it, and the reset clears it again.
TEST_F(MachineStateTest, ReadingMarksRecordsAndResetClearsTheFlags) {
  EXPECT_EQ(Ask(1, kGetOneRecord, {0, 0, 1})[25], 0);
  EXPECT_EQ(Ask(1, kGetOneRecord, {0, 0, 1})[25], 1);
  EXPECT_EQ(Ask(1, kForceGetrecord, {0, 0, 2})[25], 0);
  EXPECT_EQ(Ask(1, kForceGetrecord, {0, 0, 2})[25], 0);  // a forced read leaves the flag
  ASSERT_EQ(Ask(1, kResetRecordFlags).size(), 12u);
  EXPECT_EQ(Ask(1, kGetOneRecord, {0, 0, 1})[25], 0);
}

// The factory reset (guard EE AB CD) restores default settings but keeps the 25 records; the erase
// (guard EE 12 34) empties both records and lost cards.
TEST_F(MachineStateTest, EraseAndFactoryResetChangeStoreAndSettings) {
  Ask(1, kSetCostIn, {0x00, 99});
  Ask(1, kDownUsers, {0x01, 0, 0, 0, 7});
  ASSERT_EQ(Ask(1, kRevertFactroy, {0xEE, 0xAB, 0xCD}).size(), 12u);
  EXPECT_EQ(State(1).settings, MachineSettings{});
  EXPECT_EQ(State(1).records.size(), 25u);  // the reset alone keeps the store
  ASSERT_EQ(Ask(1, kErasyFlash, {0xEE, 0x12, 0x34}).size(), 12u);
  EXPECT_TRUE(State(1).records.empty());
  EXPECT_TRUE(State(1).lost_cards.empty());
  ASSERT_EQ(Ask(1, kReStart).size(), 12u);
  EXPECT_EQ(State(1).restarts, 1u);
}

// A separate engine with its own clock: the time is set at line second 1, and traffic adds a
// record at 10, 20 and 30 s. 14:05:09 plus the 30 s from second 1 to second 31 gives 14:05:39; the
// current-record reply carries the same time at 15..20.
TEST_F(MachineStateTest, TheClockSetStampsNewRecords) {
  LineOptions o;  // a line whose traffic runs every 10 s
  o.machines = {2};
  o.traffic = std::chrono::seconds(10);
  FrameLog log;
  LineEngine line(o, log, t0_);
  // Wednesday 2011-12-21 14:05:09
  ASSERT_EQ(Replies(line.Receive(Request(2, kSetTime, {0x00, 11, 12, 21, 14, 5, 9, 3}), t0_ + std::chrono::seconds(1)))
                .size(),
            12u);
  line.RunTraffic(t0_ + std::chrono::seconds(31));  // three records, at 10, 20 and 30 s
  const MachineState* m = line.Find(2);
  ASSERT_EQ(m->records.size(), 3u);
  // The clock was set at line second 1, so the record of line second 31 says 14:05:39.
  EXPECT_EQ(ToText(m->records.back().time), "2011-12-21 14:05:39");
  const auto r = Replies(line.Receive(Request(2, kGetCurRecord, {}), t0_ + std::chrono::seconds(32)));
  ASSERT_EQ(r.size(), 30u);
  EXPECT_EQ((std::vector<uint8_t>(r.begin() + 15, r.begin() + 21)), (std::vector<uint8_t>{11, 12, 21, 14, 5, 39}));
}

// Machine 0 is the broadcast address: display mode 3 reaches all three machines, the verdict is
// kBroadcast, and no reply comes.
TEST_F(MachineStateTest, DisplayBroadcastReachesEveryMachineAndNobodyAnswers) {
  EXPECT_TRUE(Ask(0, kSetDisplay, {0x00, 3}).empty());
  EXPECT_EQ(LastVerdict(), Verdict::kBroadcast);
  for (int n : {1, 2, 3}) EXPECT_EQ(State(n).settings.display_mode, 3) << n;
  // Machine 0 gets no answer to anything.
  EXPECT_TRUE(Ask(0, kGetMachineParms).empty());
}

// The 15-byte reply holds the distance set at 8..9 (01 F4 = 500) and the reach at 10..11 (1000);
// 0x8000 is clamped to 1000.
TEST_F(MachineStateTest, InfraredDistanceComesBackAtEightToEleven) {
  auto r = Ask(1, kSetInfraredDistance, {0x01, 0xF4});
  ASSERT_EQ(r.size(), 15u);
  EXPECT_EQ(Be16At(r, 8), 500u);
  EXPECT_EQ(Be16At(r, 10), 1000u);
  r = Ask(1, kSetInfraredDistance, {0x80, 0x00});  // beyond the reach: set to the reach
  EXPECT_EQ(Be16At(r, 8), 1000u);
}

// Requests a correct client never sends: nothing changes and nothing is answered.
struct BadRequest {
  std::string name;
  uint8_t code;
  std::vector<uint8_t> data;
};

// The machine fixture with one bad request as its parameter.
class RefusedRequestTest : public MachineStateTest, public ::testing::WithParamInterface<BadRequest> {};

// Copies the state before and after the request and compares each part, so any partial change
// fails the test.
TEST_P(RefusedRequestTest, NoAnswerNoChange) {
  const MachineState before = State(1);
  EXPECT_TRUE(Ask(1, GetParam().code, GetParam().data).empty());
  EXPECT_EQ(LastVerdict(), Verdict::kRefused);
  const MachineState after = State(1);
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_EQ(after.records, before.records);
  EXPECT_EQ(after.lost_cards, before.lost_cards);
  EXPECT_EQ(after.number, before.number);
  EXPECT_EQ(after.clock_at_start, before.clock_at_start);
}

// Each case breaks one rule the engine checks: a guard byte one off, a complement that does not
// match, a lead byte that is not the expected one, a mode outside the accepted set, renumbering to
// 0, or a clock with month 13, 30 February, hour 24 or weekday 0.
INSTANTIATE_TEST_SUITE_P(
    Guards, RefusedRequestTest,
    ::testing::Values(BadRequest{"DelAllRecordGuard", kDelALLRecord, {0xEE, 0x34, 0x57}},
                      BadRequest{"EraseGuard", kErasyFlash, {0xEE, 0x12, 0x00}},
                      BadRequest{"FactoryGuard", kRevertFactroy, {0xEE, 0xAB, 0xCC}},
                      BadRequest{"LostListGuard", kDelAllLoseCard, {0x00, 0x12, 0x34}},
                      BadRequest{"RatesNotInverted", kSetLevelMoney, {0x03, 10, 20, 30, 0xF5, 0xEB, 0xE0}},
                      BadRequest{"RatesLeadByte", kSetLevelMoney, {0x00, 10, 20, 30, 0xF5, 0xEB, 0xE1}},
                      BadRequest{"DeletePositionNotInverted", kDeloneRecord, {0x00, 0x00, 0x02, 0xFF, 0xFE}},
                      BadRequest{"ListModeNotInverted", kSetUsersModal, {0xEE, 0x01, 0xFD}},
                      BadRequest{"ListModeUnknown", kSetUsersModal, {0xEE, 0x03, 0xFC}},
                      BadRequest{"WorkModeUnknown", kSetMachineWorkMode, {6}},
                      BadRequest{"WorkModeZero", kSetMachineWorkMode, {0}},
                      BadRequest{"DisplayModeUnknown", kSetOneDisplay, {0x00, 5}},
                      BadRequest{"SpareShowUnknown", kSetSpareShow, {3}},
                      BadRequest{"AmountTooLarge", kSetDayMaxmoney, {0x01, 0x00, 0x00}},
                      BadRequest{"CardLeadByte", kDownUsers, {0x00, 1, 2, 3, 4}},
                      BadRequest{"RenumberToBroadcast", kRenMachineNum, {0x00, 0x00}},
                      BadRequest{"ClockMonthThirteen", kSetTime, {0x00, 11, 13, 1, 0, 0, 0, 1}},
                      BadRequest{"ClockFebruaryThirty", kSetTime, {0x00, 24, 2, 30, 0, 0, 0, 1}},
                      BadRequest{"ClockHour24", kSetTime, {0x00, 24, 2, 1, 24, 0, 0, 1}},
                      BadRequest{"ClockWeekZero", kSetTime, {0x00, 24, 2, 1, 1, 0, 0, 0}}),
    [](const auto& p) { return p.param.name; });

// The old generation answers with a 47-byte block laid out differently: rates at 21..23, infrared
// at 24, display at 25 and cost at 41; customer and sector at 12 and 13 keep their defaults.
class OldGenerationTest : public EngineTest {};

TEST_F(OldGenerationTest, Answers47BytesWithItsOwnPositions) {
  LineOptions o;
  o.machines = {5};
  o.generation = Generation::kOld;
  Make(o);
  Ask(5, kSetLevelMoney, {0x03, 7, 8, 9, 0xF8, 0xF7, 0xF6});
  Ask(5, kSetCostIn, {0x00, 33});
  Ask(5, kSetInfrared, {0x00, 2});
  Ask(5, kSetOneDisplay, {0x00, 4});
  const auto b = Ask(5, kGetMachineParms);
  ASSERT_EQ(b.size(), 47u);
  EXPECT_EQ(b[5], 5);
  EXPECT_EQ(b[12], MachineSettings{}.customer);
  EXPECT_EQ(b[13], MachineSettings{}.sector);
  EXPECT_EQ((std::vector<uint8_t>{b[21], b[22], b[23]}), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(b[41], 33);
  EXPECT_EQ(b[24], 2);
  EXPECT_EQ(b[25], 4);
}

}  // namespace
}  // namespace rivo::sim::testing
