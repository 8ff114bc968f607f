// A stop asked for while a run reads (SIGTERM to `rivo collect`): the record in hand
// is committed, nothing more is read, a machine's clearing that has begun is carried
// to its end and one that has not is never begun; the next run takes up where the
// stopped one ended.
#include <atomic>
#include <functional>
#include <thread>

#include "collect/run_history.h"
#include "collect/store_reader.h"
#include "tests/collect/sim_site_fixture.h"

namespace rivo::testkit {
namespace {

// Calls `on_stored` with each machine's progress as its records are committed.
class StoredProgress final : public collect::ProgressSink {
 public:
  explicit StoredProgress(std::function<void(int machine, int done, int total)> on_stored)
      : on_stored_(std::move(on_stored)) {}
  void MachineStarted(std::size_t, int, int, int) override {}
  void RecordStored(std::size_t, int machine, int done, int total) override { on_stored_(machine, done, total); }
  void MachineFinished(std::size_t, const collect::MachineSummary&) override {}
  void Note(std::size_t, const std::string& text) override {
    std::lock_guard lock(mutex_);
    notes_.push_back(text);
  }
  bool Noted(const std::string& text) {
    std::lock_guard lock(mutex_);
    return std::any_of(notes_.begin(), notes_.end(), [&](const auto& n) { return n.find(text) != n.npos; });
  }

 private:
  std::function<void(int, int, int)> on_stored_;
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

class StoppingARun : public SimSite {
 protected:
  StoppingARun() { options_.stop = &stop_; }

  std::size_t StoredCount(int machine) {
    auto store = store_.Open();
    collect::RecordFilter filter;
    filter.machine = machine;
    return All(*store, filter).size();
  }

  std::atomic<bool> stop_{false};
};

TEST_F(StoppingARun, TheRecordInHandIsCommittedAndTheNextRunTakesUpFromThere) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 20;
  AddLine("A", o);
  StoredProgress progress([&](int machine, int done, int) {
    if (machine == 1 && done >= 5) stop_ = true;
  });
  const collect::RunSummary stopped = collect::Collect(site_, options_, progress);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.Complete());
  const collect::MachineSummary& first = Machine(stopped, "A", 1);
  EXPECT_GE(first.read, 5);
  EXPECT_LT(first.read, 20) << "reading ends soon after the stop";
  EXPECT_EQ(StoredCount(1), static_cast<std::size_t>(first.read)) << "every record it says it read is stored";
  EXPECT_EQ(first.read + static_cast<int>(first.missing.size()), 20) << "the rest are listed as not tried";
  EXPECT_EQ(first.error, "not read to the end: the collector was stopped");
  EXPECT_EQ(Machine(stopped, "A", 2).error, "not read: the collector was stopped");
  EXPECT_EQ(StoredCount(2), 0u);
  EXPECT_EQ(collect::ExitStatus(stopped), 0) << "a stop asked for is not a failure";
  {
    auto reader = collect::OpenStoreReader(store_.Location());
    const auto runs = collect::ReadRuns(*reader, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, "stopped") << "the run history says the pass was stopped";
  }

  stop_ = false;
  const collect::RunSummary next = Collect();
  EXPECT_TRUE(next.Complete());
  EXPECT_FALSE(next.stopped);
  EXPECT_EQ(Machine(next, "A", 1).already_stored, first.read);
  ExpectStoredAsHeld("A");
}

TEST_F(StoppingARun, AClearingNotYetBegunIsNotBegun) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 6;
  AddLine("A", o);
  options_.clear = collect::ClearMode::kAll;
  // The stop comes as the last record of machine 1 is committed, before its clearing.
  StoredProgress progress([&](int machine, int done, int total) {
    if (machine == 1 && done == total) stop_ = true;
  });
  const collect::RunSummary s = collect::Collect(site_, options_, progress);
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(Machine(s, "A", 1).read, 6);
  EXPECT_EQ(Machine(s, "A", 1).cleared, "no");
  EXPECT_TRUE(progress.Noted("machine 1: not cleared: the collector was stopped"));
  EXPECT_EQ(Line("A").Machine(1)->records.size(), 6u) << "the machine keeps its records";
  EXPECT_EQ(Line("A").Machine(2)->records.size(), 6u);
  EXPECT_EQ(StoredCount(1), 6u);
}

TEST_F(StoppingARun, AClearingThatHasBegunIsCarriedToItsEnd) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 10;
  sim::Line& line = AddLine("A", o);
  options_.clear = collect::ClearMode::kAll;
  // The stop comes once the first record of machine 1 is deleted.
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done && line.Machine(1)->records.size() == 10) std::this_thread::sleep_for(std::chrono::microseconds(200));
    stop_ = true;
  });
  StoredProgress progress([](int, int, int) {});
  const collect::RunSummary s = collect::Collect(site_, options_, progress);
  done = true;
  watcher.join();
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(Machine(s, "A", 1).cleared, "all");
  EXPECT_TRUE(line.Machine(1)->records.empty()) << "every stored record was deleted";
  EXPECT_EQ(Machine(s, "A", 2).error, "not read: the collector was stopped");
  EXPECT_EQ(line.Machine(2)->records.size(), 10u);
  EXPECT_EQ(StoredCount(1), 10u);
}

}  // namespace
}  // namespace rivo::testkit
