// A site of simulated lines, each a rivo-sim line on its own pseudo-terminal and
// thread, collected into a fresh SQLite store. The oracle is the simulator's own
// record list, taken when each line starts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "collect/progress.h"
#include "sim/line.h"
#include "tests/collect/store_fixture.h"

namespace rivo::testkit {

// Keeps what a run reported, for tests to look at.
class RecordingProgress final : public collect::ProgressSink {
 public:
  void MachineStarted(std::size_t, int, int, int) override {}
  void RecordStored(std::size_t, int, int, int) override {}
  void MachineFinished(std::size_t, const collect::MachineSummary&) override {}
  void Note(std::size_t line, const std::string& text) override {
    std::lock_guard lock(mutex_);
    notes_.push_back(std::to_string(line) + ": " + text);
  }
  std::vector<std::string> Notes() {
    std::lock_guard lock(mutex_);
    return notes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

class SimSite : public ::testing::Test {
 protected:
  SimSite();

  // Starts a simulated line (replies unpaced, answered in 1 ms) and adds it to the
  // site under `name`; its charger machines use the charger layout on both sides.
  sim::Line& AddLine(const std::string& name, sim::LineOptions options);

  collect::RunSummary Collect();
  // Runs until a run is complete, at most `runs` times; returns the last summary.
  collect::RunSummary CollectUntilComplete(int runs);

  // The store holds exactly the records the line's machines held when it started, each
  // once, byte for byte, at the position it had; the record byte, the machine's read-out
  // flag, may also read as set (an earlier request for it was answered but lost).
  void ExpectStoredAsHeld(const std::string& name);

  // 0x32 requests (record reads) the line received so far.
  int RecordReads(const std::string& name);

  sim::Line& Line(const std::string& name) { return *lines_.at(name); }
  const collect::MachineSummary& Machine(const collect::RunSummary& s, const std::string& line, int machine);

  FreshStore store_{StoreKind::kSqlite};
  collect::Site site_;
  collect::RunOptions options_;
  RecordingProgress progress_;
  std::map<std::string, std::unique_ptr<sim::Line>> lines_;
  std::map<std::string, std::vector<sim::MachineState>> held_;
};

}  // namespace rivo::testkit
