// Records and lists against the simulated line: what the machine holds is what the
// control reads, and what the control deletes is gone from the machine.
#include <cstdio>

#include "tests/integration/sim_line_fixture.h"

namespace rivo::testkit {
namespace {

using RecordsOnTheLine = SimLine;

// The leading fields of a record's text, as the machine holds the record.
std::string Expected(const sim::Record& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%u|%04d-%02d-%02d %02d:%02d:%02d|%08u|%u.%02u|", r.serial, r.time.year, r.time.month,
                r.time.day, r.time.hour, r.time.minute, r.time.second, r.card, r.amount / 100, r.amount % 100);
  return buf;
}

double Count(CRivo& rivo, int16_t port, int16_t machine) {
  Variant v;
  EXPECT_EQ(rivo.GetRecordCount(port, machine, v), 0);
  return std::holds_alternative<double>(v) ? std::get<double>(v) : -1;
}

TEST_F(RecordsOnTheLine, TwentyFiveRecordsAreCountedAndReadInOrder) {
  sim::LineOptions o;
  o.records = 25;
  StartLine(o);
  EXPECT_EQ(Count(rivo, kPort, 1), 25.0);
  const auto held = Machine(1).records;
  ASSERT_EQ(held.size(), 25u);
  for (int pos = 1; pos <= 25; ++pos) {
    std::string text;
    ASSERT_EQ(rivo.GetOneRecord(kPort, 1, pos, text), 0) << "position " << pos;
    EXPECT_EQ(text.rfind(Expected(held[static_cast<size_t>(pos - 1)]), 0), 0u) << text;
  }
}

TEST_F(RecordsOnTheLine, ChargerRecordsCarryTheChargerByteAndA24BitAmount) {
  sim::LineOptions o;
  o.records = 3;
  o.charger_machines = {1};
  StartLine(o);
  const auto r = Machine(1).records.at(1);
  std::string text;
  ASSERT_EQ(rivo.GetOneRecordForCharger(kPort, 1, 2, text), 0);
  char buf[96];
  std::snprintf(buf, sizeof buf, "|%08u|%u|%u.%02u|", r.card, r.charger, r.amount / 100, r.amount % 100);
  EXPECT_NE(text.find(buf), std::string::npos) << text << " vs " << buf;
}

TEST_F(RecordsOnTheLine, DeletingOneOrAllChangesTheStore) {
  sim::LineOptions o;
  o.records = 5;
  StartLine(o);
  ASSERT_EQ(rivo.DeloneRecord(kPort, 2, 1), 0);
  EXPECT_EQ(Count(rivo, kPort, 1), 4.0);
  ASSERT_EQ(rivo.DelALLRecord(kPort, 1), 0);
  EXPECT_EQ(Count(rivo, kPort, 1), 0.0);
  EXPECT_EQ(rivo.ResetRecordFlags(kPort, 1), 0);
}

TEST_F(RecordsOnTheLine, LostCardListGrowsAndShrinks) {
  StartLine({});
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
  const int32_t r = rivo.GetCurRecord(kPort, 1, text);
  EXPECT_EQ(r, 0);
  EXPECT_NE(text, "before");
  text = "before";
  EXPECT_EQ(rivo.GetCurRecord(kPort, 9, text), -1) << "nobody answers machine 9";
  EXPECT_EQ(text, "before");
}

}  // namespace
}  // namespace rivo::testkit
