// The collector against simulated lines: faulty lines end with every record stored
// once and exactly as the machine holds it; a line that fails stops only itself; a
// rerun reads only what is new; a machine is cleared only when all of it is stored.
#include <algorithm>
#include <set>

#include "control/rivo.h"
#include "sim/faults.h"
#include "tests/collect/sim_site_fixture.h"
#include "tests/support/pty_pair.h"

namespace rivo::testkit {
namespace {

std::vector<sim::FaultRule> Faults(std::initializer_list<const char*> rules) {
  std::vector<sim::FaultRule> out;
  for (const char* text : rules) {
    std::string error;
    auto rule = sim::ParseFaultRule(text, error);
    EXPECT_TRUE(rule.has_value()) << error;
    if (rule) out.push_back(*rule);
  }
  return out;
}

sim::LineOptions Machines(std::vector<int> machines, int records, uint64_t seed = 1) {
  sim::LineOptions o;
  o.machines = std::move(machines);
  o.records = records;
  o.seed = seed;
  return o;
}

using CollectingFromSimulatedLines = SimSite;

TEST_F(CollectingFromSimulatedLines, FaultyLinesEndWithEveryRecordStoredOnceAsTheMachineHoldsIt) {
  struct LineCase {
    const char* name;
    std::initializer_list<const char*> faults;
  };
  const LineCase cases[] = {
      {"dropped", {"drop=0.1"}},
      {"split-with-noise", {"split=0.2", "garbage=0.2"}},
      // Late replies come after the 1 s time limit, into the next request's exchange.
      {"late", {"late=0.2", "drop=0.2"}},
      {"everything", {"drop=0.03", "split=0.1", "garbage=0.05", "late=0.03", "short=0.03", "long=0.03"}},
  };
  uint64_t seed = 11;
  for (const LineCase& c : cases) {
    sim::LineOptions o = Machines({1, 2}, 8, seed++);
    o.charger_machines = {2};
    o.faults = Faults(c.faults);
    AddLine(c.name, o);
  }
  const collect::RunSummary first = Collect();
  const collect::RunSummary last = first.Complete() ? first : CollectUntilComplete(3);
  EXPECT_TRUE(last.Complete()) << last.ToJson();
  for (const LineCase& c : cases) ExpectStoredAsHeld(c.name);
}

TEST_F(CollectingFromSimulatedLines, FastModeLinesEndWithEveryRecordStoredOnceAsTheMachineHoldsIt) {
  const char* const names[] = {"fast-late", "fast-noise"};
  AddLine(names[0], [] {
    sim::LineOptions o = Machines({1, 2}, 8, 21);
    o.faults = Faults({"late=0.2", "drop=0.1"});
    return o;
  }());
  AddLine(names[1], [] {
    sim::LineOptions o = Machines({3}, 8, 22);
    o.faults = Faults({"split=0.2", "garbage=0.2"});
    return o;
  }());
  for (collect::LineSpec& line : site_.lines) line.fast = true;
  const collect::RunSummary first = Collect();
  const collect::RunSummary last = first.Complete() ? first : CollectUntilComplete(3);
  EXPECT_TRUE(last.Complete()) << last.ToJson();
  for (const char* name : names) ExpectStoredAsHeld(name);
}

TEST_F(CollectingFromSimulatedLines, AVanishingOrBusyPortStopsOnlyItsOwnLine) {
  AddLine("steady", Machines({1, 2}, 8));
  sim::LineOptions vanishing = Machines({1, 2, 3}, 8);
  vanishing.faults = Faults({"vanish=12"});
  AddLine("vanishing", vanishing);
  AddLine("busy", Machines({1}, 8));
  // Someone else has the busy line's device open.
  ScopedComEnv env(77, Line("busy").SlavePath());
  CRivo other;
  ASSERT_EQ(other.OpenComm(77, 9600), 0) << other.LastError();

  const collect::RunSummary s = Collect();
  other.CloseComm(77);
  EXPECT_FALSE(s.Complete());
  EXPECT_EQ(collect::ExitStatus(s), 1);
  ExpectStoredAsHeld("steady");
  EXPECT_TRUE(Machine(s, "steady", 2).Complete());
  for (const auto& line : s.lines) {
    if (line.line == "vanishing") {
      EXPECT_NE(line.error.find("is gone"), std::string::npos) << line.error;
      EXPECT_NE(line.machines.back().error.find("not read"), std::string::npos) << line.machines.back().error;
    }
    if (line.line == "busy") {
      EXPECT_NE(line.error.find("cannot open"), std::string::npos) << line.error;
    }
  }
  // What the vanishing line gave before it went is stored, and nothing else.
  auto store = store_.Open();
  collect::RecordFilter filter;
  filter.line = "vanishing";
  const auto stored = All(*store, filter);
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(Machine(s, "vanishing", 1).read + Machine(s, "vanishing", 2).read));
}

TEST_F(CollectingFromSimulatedLines, ARerunReadsOnlyOneRecordPerMachineToSeeItIsUnchanged) {
  AddLine("A", Machines({1, 2}, 10));
  ASSERT_TRUE(Collect().Complete());
  const int reads_before = RecordReads("A");
  EXPECT_EQ(reads_before, 20);
  const collect::RunSummary again = Collect();
  EXPECT_TRUE(again.Complete());
  EXPECT_EQ(RecordReads("A") - reads_before, 2);
  EXPECT_EQ(Machine(again, "A", 1).read, 0);
  EXPECT_EQ(Machine(again, "A", 1).already_stored, 10);
  ExpectStoredAsHeld("A");
}

TEST_F(CollectingFromSimulatedLines, RecordsThatMovedToOtherPositionsAreNotStoredTwice) {
  AddLine("A", Machines({1}, 10));
  ASSERT_TRUE(Collect().Complete());
  {
    // An operator deletes the first record at the machine: every other record moves up one.
    ScopedComEnv env(78, Line("A").SlavePath());
    CRivo operator_control;
    ASSERT_EQ(operator_control.OpenComm(78, 9600), 0);
    operator_control.SetDelaytime(1);
    EXPECT_EQ(operator_control.DeloneRecord(78, 1, 1), 0);
    operator_control.CloseComm(78);
  }
  const collect::RunSummary again = Collect();
  EXPECT_TRUE(again.Complete()) << again.ToJson();
  EXPECT_EQ(Machine(again, "A", 1).count, 9);
  EXPECT_EQ(Machine(again, "A", 1).read, 0);
  EXPECT_EQ(Machine(again, "A", 1).already_stored, 9);
  auto store = store_.Open();
  EXPECT_EQ(All(*store).size(), 10u);
}

TEST_F(CollectingFromSimulatedLines, AMachineIsClearedOnlyWhenEveryOneOfItsRecordsIsStored) {
  sim::LineOptions o = Machines({1, 2, 3}, 6);
  o.faults = Faults({"3:vanish=4"});  // machine 3 falls silent after four requests
  AddLine("A", o);
  options_.clear = collect::ClearMode::kAll;
  options_.policy.attempts = 3;
  const collect::RunSummary s = Collect();
  EXPECT_EQ(Machine(s, "A", 1).cleared, "all");
  EXPECT_EQ(Machine(s, "A", 2).cleared, "all");
  EXPECT_TRUE(Line("A").Machine(1)->records.empty());
  EXPECT_EQ(Machine(s, "A", 3).cleared, "no");
  EXPECT_FALSE(Machine(s, "A", 3).missing.empty());
  EXPECT_EQ(Line("A").Machine(3)->records.size(), 6u) << "a machine with missing positions keeps its records";

  // A machine cleared and refilled holds other records at the same positions: they
  // are read and stored as new ones.
  auto store = store_.Open();
  const std::size_t before = All(*store).size();
  EXPECT_EQ(before, 12u + static_cast<std::size_t>(Machine(s, "A", 3).read));
}

TEST_F(CollectingFromSimulatedLines, ResettingFlagsKeepsTheRecordsAndTheirPositions) {
  AddLine("A", Machines({1}, 5));
  options_.clear = collect::ClearMode::kFlags;
  const collect::RunSummary s = Collect();
  EXPECT_EQ(Machine(s, "A", 1).cleared, "flags");
  const auto held = Line("A").Machine(1)->records;
  ASSERT_EQ(held.size(), 5u);
  EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](const sim::Record& r) { return r.flag == 0; }));
  ExpectStoredAsHeld("A");
}

// Serial numbers (the leading number) of the records of `machine` on `line` in the store.
std::multiset<int> StoredSerials(collect::RecordStore& store, const std::string& line, int machine) {
  collect::RecordFilter filter;
  filter.line = line;
  filter.machine = machine;
  std::multiset<int> out;
  for (const auto& r : All(store, filter)) out.insert(static_cast<int>(r.fields.leading));
  return out;
}

TEST_F(CollectingFromSimulatedLines, RepliesLaterThanTheTimeLimitNeverPutARecordAtAnotherPosition) {
  // Late replies come 2.5 s after their request, into the exchanges of later
  // requests (the time limit is 1 s); the line is back in step after 3.5 s.
  options_.policy.resync_seconds = 3.5;
  for (const bool fast : {false, true}) {
    sim::LineOptions o = Machines({1, 2}, 25, fast ? 7 : 5);
    o.faults = Faults({"late=0.1"});
    o.late_by = std::chrono::milliseconds(2500);
    AddLine(fast ? "fast" : "seed", o);
    site_.lines.back().fast = fast;
  }
  const collect::RunSummary first = Collect();
  const collect::RunSummary last = first.Complete() ? first : CollectUntilComplete(3);
  EXPECT_TRUE(last.Complete()) << last.ToJson();
  ExpectStoredAsHeld("seed");
  ExpectStoredAsHeld("fast");
  int refused = 0;
  for (const auto& l : first.lines) {
    for (const auto& m : l.machines) refused += m.refused_reads;
  }
  EXPECT_GT(refused, 0) << "late replies reached later exchanges and were refused there";
}

TEST_F(CollectingFromSimulatedLines, AStoreWithARecordUnderTwoPositionsIsRepairedWithoutLosingAny) {
  AddLine("A", Machines({1}, 10));
  ASSERT_TRUE(Collect().Complete());
  {
    // As an earlier release could leave it: record 5 placed (and stored) at position 6 as well.
    auto store = store_.Open();
    collect::RecordFilter filter;
    filter.line = "A";
    std::vector<collect::StoredRecord> fifth;
    for (const auto& r : All(*store, filter)) {
      if (r.position == 5) fifth.push_back(r);
    }
    ASSERT_EQ(fifth.size(), 1u);
    fifth[0].position = 6;
    store->Commit(fifth);
  }
  const collect::RunSummary again = Collect();
  EXPECT_TRUE(again.Complete()) << again.ToJson();
  EXPECT_EQ(Machine(again, "A", 1).already_stored, 10) << "each position's own record was stored before";
  EXPECT_EQ(Machine(again, "A", 1).read, 0);
  ExpectStoredAsHeld("A");
}

TEST_F(CollectingFromSimulatedLines, ClearingDeletesOnlyStoredRecordsWhateverComesInOrGetsLost) {
  // New records come in all the time, and replies (acknowledgements of deletes
  // among them) are lost: every record a machine no longer holds is in the store.
  sim::LineOptions o = Machines({1, 2}, 8, 3);
  o.traffic = std::chrono::milliseconds(1000);
  o.faults = Faults({"drop=0.08"});
  AddLine("A", o);
  options_.clear = collect::ClearMode::kAll;
  bool cleared = false;
  for (int run = 0; run < 2; ++run) {
    const collect::RunSummary s = Collect();
    auto store = store_.Open();
    for (int machine : {1, 2}) {
      const auto state = Line("A").Machine(machine);
      ASSERT_TRUE(state.has_value());
      std::multiset<int> seen = StoredSerials(*store, "A", machine);
      for (const auto& k : seen) EXPECT_EQ(seen.count(k), 1u) << "machine " << machine << " serial " << k;
      for (const sim::Record& r : state->records) seen.insert(r.serial);
      for (int serial = 1; serial < state->next_serial; ++serial) {
        EXPECT_TRUE(seen.count(serial)) << "run " << run << ": machine " << machine << " record " << serial
                                        << " is neither on the machine nor in the store";
      }
      const std::string& how = Machine(s, "A", machine).cleared;
      EXPECT_TRUE(how == "all" || how == "no" || how == "partly" || how == "unknown") << how;
      cleared = cleared || how == "all";
    }
  }
  EXPECT_TRUE(cleared) << "at least one machine was cleared in two runs";
}

}  // namespace
}  // namespace rivo::testkit
