/*
 * Implements the SimSite fixture that the collection tests build on. The constructor points the
 * run options at the fresh SQLite store. AddLine starts a simulated line, copies its machines'
 * records and adds a matching entry to the site. Collect checks the site and prepares the store
 * before every collection, so tests need no setup of their own, but lines must be added first
 * because the site lists only lines added so far. ExpectStoredAsHeld checks the store against the
 * copied records, while RecordReads and Machine read back from the line's log and from a run
 * summary.
 */
#include "tests/collect/sim_site_fixture.h"

#include "tests/support/sim_record_text.h"

namespace rivo::testkit {

// The source set here is what run rows report as their site, which is why the run history tests
// expect "test".
SimSite::SimSite() {
  site_.source = "test";
  options_.store = store_.Location();
  options_.delaytime = 1;
  options_.policy.attempts = 5;
  options_.policy.resync_seconds = 2;
  options_.collector = "test";
}

sim::Line& SimSite::AddLine(const std::string& name, sim::LineOptions options) {
  // Pacing is switched off and answers come after 1 ms whatever the caller passed, so every line
  // replies at the same fixed speed.
  options.pacing = false;
  options.answer_delay = std::chrono::milliseconds(1);
  auto line = std::make_unique<sim::Line>(options);
  EXPECT_TRUE(line->Start()) << line->Error();
  // The machines' records are copied now, before any pass can change them; ExpectStoredAsHeld
  // compares against this copy.
  held_[name] = line->Machines();
  collect::LineSpec entry;
  entry.name = name;
  entry.device = line->SlavePath();
  for (int n : options.machines) {
    // A machine listed in charger_machines gets the charger layout in the site as well, so the
    // simulator and the collector read its records the same way.
    const bool charger = std::count(options.charger_machines.begin(), options.charger_machines.end(), n) > 0;
    entry.machines.push_back({n, charger ? collect::Layout::kCharger : collect::Layout::kStandard});
  }
  site_.lines.push_back(entry);
  // lines_ owns the line, so it keeps running until the fixture is destroyed; the returned
  // reference points into that map.
  return *(lines_[name] = std::move(line));
}

collect::RunSummary SimSite::Collect() {
  EXPECT_EQ(collect::CheckSite(site_), "");
  EXPECT_EQ(collect::PrepareStore(options_.store), "");
  return collect::Collect(site_, options_, progress_);
}

collect::RunSummary SimSite::CollectUntilComplete(int runs) {
  collect::RunSummary summary;
  for (int i = 0; i < runs; ++i) {
    summary = Collect();
    if (summary.Complete()) break;
  }
  return summary;
}

void SimSite::ExpectStoredAsHeld(const std::string& name) {
  auto store = collect::OpenStore(options_.store);
  for (const sim::MachineState& machine : held_.at(name)) {
    collect::RecordFilter filter;
    filter.line = name;
    filter.machine = machine.number;
    std::map<int, std::string> stored;
    for (const auto& r : All(*store, filter)) {
      EXPECT_TRUE(stored.emplace(r.position, r.text).second)
          << name << " machine " << machine.number << ": position " << r.position << " stored twice";
    }
    const bool charger = machine.layout == sim::RecordLayout::kCharger;
    ASSERT_EQ(stored.size(), machine.records.size()) << name << " machine " << machine.number;
    for (std::size_t i = 0; i < machine.records.size(); ++i) {
      const sim::Record& held = machine.records[i];
      const std::string as_held = ExpectedRecordText(held, charger);
      const std::string read_out = ExpectedRecordText(held, charger, 1);
      // Positions are 1-based: the record at index i is expected at position i + 1, and operator[]
      // yields an empty text for a position never stored.
      const std::string& got = stored[static_cast<int>(i + 1)];
      EXPECT_TRUE(got == as_held || got == read_out)
          << name << " machine " << machine.number << " position " << i + 1 << ": stored \"" << got
          << "\", the machine holds \"" << as_held << "\"";
    }
  }
}

int SimSite::RecordReads(const std::string& name) {
  int reads = 0;
  for (const sim::LogEntry& e : Line(name).Log()) {
    // Skipped and rejected frames are not counted; an incoming frame counts as a record read when
    // byte 6 is 0x32.
    const bool frame = e.verdict != sim::Verdict::kSkipped && e.verdict != sim::Verdict::kRejected;
    if (e.direction == sim::Direction::kIn && frame && e.bytes.size() > 6 && e.bytes[6] == 0x32) ++reads;
  }
  return reads;
}

const collect::MachineSummary& SimSite::Machine(const collect::RunSummary& s, const std::string& line, int machine) {
  for (const auto& l : s.lines) {
    if (l.line != line) continue;
    for (const auto& m : l.machines) {
      if (m.machine == machine) return m;
    }
  }
  // Throws instead of returning, so a machine missing from the summary fails the test rather than
  // yielding a reference to nothing.
  throw std::runtime_error("no machine " + std::to_string(machine) + " on " + line + " in the summary");
}

}  // namespace rivo::testkit
