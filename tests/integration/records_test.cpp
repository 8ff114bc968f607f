// Records and lists against the simulated line: what the machine holds is what the
// control reads, and what the control deletes is gone from the machine.
#include "tests/integration/sim_line_fixture.h"
#include "tests/support/sim_record_text.h"

namespace rivo::testkit {
namespace {

using RecordsOnTheLine = SimLine;

// Fails the test through EXPECT when the call fails. Returns -1 when the Variant holds no double,
// so a wrong type shows up as a mismatched count.
double Count(CRivo& rivo, int16_t port, int16_t machine) {
  Variant v;
  EXPECT_EQ(rivo.GetRecordCount(port, machine, v), 0);
  return std::holds_alternative<double>(v) ? std::get<double>(v) : -1;
}

TEST_F(RecordsOnTheLine, EveryRecordOfBothLayoutsReadsAsTheMachineHoldsIt) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 25;
  // Machine 2 is a charger, so its records are read with GetOneRecordForCharger and compared in
  // the charger's text layout. Machine 1 uses the ordinary call.
  o.charger_machines = {2};
  StartLine(o);
  for (int machine : {1, 2}) {
    const bool charger = machine == 2;
    EXPECT_EQ(Count(rivo, kPort, static_cast<int16_t>(machine)), 25.0);
    const auto held = Machine(machine).records;  // as they were before this read-out
    ASSERT_EQ(held.size(), 25u);
    for (int pos = 1; pos <= 25; ++pos) {
      std::string text;
      const int32_t r = charger ? rivo.GetOneRecordForCharger(kPort, machine, pos, text)
                                : rivo.GetOneRecord(kPort, machine, pos, text);
      ASSERT_EQ(r, 0) << "machine " << machine << " position " << pos;
      EXPECT_EQ(text, ExpectedRecordText(held[static_cast<size_t>(pos - 1)], charger));
    }
  }
}

TEST_F(RecordsOnTheLine, DeletingOneOrAllChangesTheStore) {
  sim::LineOptions o;
  o.records = 5;
  StartLine(o);
  // Deleting one record takes machine 1 from 5 records to 4. DelALLRecord then leaves none.
  ASSERT_EQ(rivo.DeloneRecord(kPort, 2, 1), 0);
  EXPECT_EQ(Count(rivo, kPort, 1), 4.0);
  ASSERT_EQ(rivo.DelALLRecord(kPort, 1), 0);
  EXPECT_EQ(Count(rivo, kPort, 1), 0.0);
  EXPECT_EQ(rivo.ResetRecordFlags(kPort, 1), 0);
}

TEST_F(RecordsOnTheLine, LostCardListGrowsAndShrinks) {
  StartLine({});
  // b = -1 is held as 0xFFFFFFFF, the same 32 bits read unsigned. Block bytes 42 and 43 give the
  // lost-card count, high byte first.
  int32_t a = 0x1A2B3C4D, b = -1;
  ASSERT_EQ(rivo.DownUsers(kPort, 1, a), 0);
  ASSERT_EQ(rivo.DownUsers(kPort, 1, b), 0);
  EXPECT_EQ(Machine(1).lost_cards, (std::vector<uint32_t>{0x1A2B3C4Du, 0xFFFFFFFFu}));
  Bytes block;
  ASSERT_EQ(rivo.GetMachineParms(kPort, 1, block), 0);
  EXPECT_EQ(block[42] * 256 + block[43], 2);
  ASSERT_EQ(rivo.DelOneLoseCard(kPort, 1, a), 0);
  EXPECT_EQ(Machine(1).lost_cards, (std::vector<uint32_t>{0xFFFFFFFFu}));
  ASSERT_EQ(rivo.DelAllLoseCard(kPort, 1), 0);
  EXPECT_TRUE(Machine(1).lost_cards.empty());
  ASSERT_EQ(rivo.setUsersModal(kPort, 1, 2), 0);
  EXPECT_EQ(Machine(1).settings.user_list_mode, 2);
}

TEST_F(RecordsOnTheLine, CurrentRecordOrNothing) {
  sim::LineOptions o;
  o.records = 2;
  StartLine(o);
  std::string text = "before";
  // Machine 1 holds records, so text is replaced. Machine 9 does not exist, so that call returns
  // -1 and leaves text alone.
  const int32_t r = rivo.GetCurRecord(kPort, 1, text);
  EXPECT_EQ(r, 0);
  EXPECT_NE(text, "before");
  text = "before";
  EXPECT_EQ(rivo.GetCurRecord(kPort, 9, text), -1) << "nobody answers machine 9";
  EXPECT_EQ(text, "before");
}

}  // namespace
}  // namespace rivo::testkit
