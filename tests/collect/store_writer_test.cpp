// The store writer commits records in the order they were handed over, each as soon as
// it gets to it, batching only what queued meanwhile; it holds the line back rather
// than queue without bound; a failed commit is its last. The line worker drains it
// before anything irreversible: a store that fails mid-machine leaves the machine
// uncleared, and the next run reads what was not committed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "collect/store_writer.h"
#include "tests/collect/sim_site_fixture.h"

namespace rivo::testkit {
namespace {

using namespace std::chrono_literals;
using collect::StoredRecord;
using collect::StoreWriter;

// What the test asks of a store, and what it saw: commits that wait for a permit
// (to line up what queues behind a commit), a batch that fails whole when it holds
// a given position (as a full disk would, after a pause), and whether the store was
// ever used by two threads at once.
struct StoreFaults {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  int permits = 0;
  int begun = 0;
  std::vector<std::vector<int>> batches;  // the positions of each commit that got through
  int fail_position = 0;
  std::chrono::milliseconds fail_after{0};
  std::atomic<int> users{0};
  std::atomic<bool> overlapped{false};

  void Allow(int commits) {
    std::lock_guard lock(mutex);
    permits += commits;
    changed.notify_all();
  }
  // True once `n` commits have begun (at most a generous 10 s).
  bool Begun(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return begun >= n; });
  }
};

class FaultyStore final : public collect::RecordStore {
 public:
  FaultyStore(std::unique_ptr<collect::RecordStore> real, StoreFaults& faults)
      : real_(std::move(real)), faults_(faults) {}

  std::map<int, std::string> Positions(const std::string& line, int machine) override {
    Use use(faults_);
    return real_->Positions(line, machine);
  }
  int Commit(const std::vector<StoredRecord>& batch) override {
    Use use(faults_);
    std::vector<int> positions;
    for (const StoredRecord& r : batch) positions.push_back(r.position);
    {
      std::unique_lock lock(faults_.mutex);
      ++faults_.begun;
      faults_.changed.notify_all();
      faults_.changed.wait(lock, [&] { return !faults_.held || faults_.permits > 0; });
      if (faults_.held) --faults_.permits;
      if (std::count(positions.begin(), positions.end(), faults_.fail_position) > 0) {
        lock.unlock();
        std::this_thread::sleep_for(faults_.fail_after);
        throw collect::StoreError("disk I/O error (made by the test)");
      }
      faults_.batches.push_back(positions);
    }
    return real_->Commit(batch);
  }
  void ForgetPositions(const std::string& line, int machine) override {
    Use use(faults_);
    real_->ForgetPositions(line, machine);
  }
  void MakeDurable() override {
    Use use(faults_);
    real_->MakeDurable();
  }
  void Each(const collect::RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) override {
    Use use(faults_);
    real_->Each(filter, each);
  }

 private:
  struct Use {
    explicit Use(StoreFaults& f) : faults(f) {
      if (faults.users++ > 0) faults.overlapped = true;
    }
    ~Use() { --faults.users; }
    StoreFaults& faults;
  };
  std::unique_ptr<collect::RecordStore> real_;
  StoreFaults& faults_;
};

std::vector<int> PositionsOf(const std::vector<StoredRecord>& records) {
  std::vector<int> out;
  for (const StoredRecord& r : records) out.push_back(r.position);
  return out;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int p = first; p <= last; ++p) out.push_back(p);
  return out;
}

// A writer over a real store of either kind, whose commits wait for permits.
class Writer : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    fresh_ = std::make_unique<FreshStore>(GetParam());
    if (fresh_->Location().empty())
      GTEST_SKIP() << "no PostgreSQL server here (the suite runs these under pg_virtualenv)";
    store_ = std::make_unique<FaultyStore>(fresh_->Open(), faults_);
    faults_.held = true;
  }
  // Record n of machine 1 at position n; its date is not a real one when `odd_date`.
  static StoredRecord Record(int n, bool odd_date = false) {
    return Stored("A", 1, n, odd_date ? std::to_string(n) + "|11-13-40 25:0:0|00100000|0.05|0" : SampleText(n));
  }
  // Everything in the store, read through a connection of its own.
  std::vector<StoredRecord> InStore() {
    auto other = fresh_->Open();
    return All(*other);
  }

  StoreFaults faults_;
  std::unique_ptr<FreshStore> fresh_;
  std::unique_ptr<FaultyStore> store_;
};

TEST_P(Writer, CommitsInHandOverOrderTakingWhatQueuedMeanwhileTogether) {
  std::vector<int> told;  // the since-drain count after each committed batch
  StoreWriter writer(*store_, [&](const std::vector<StoredRecord>& batch, const StoreWriter::Tally& since) {
    EXPECT_FALSE(batch.empty());
    told.push_back(since.committed);
  });
  ASSERT_TRUE(writer.HandOver(Record(1)));
  ASSERT_TRUE(faults_.Begun(1));  // record 1 is being committed on its own
  for (int n = 2; n <= 9; ++n) ASSERT_TRUE(writer.HandOver(Record(n, n == 5)));
  faults_.Allow(2);
  const StoreWriter::Drained first = writer.Drain();
  EXPECT_EQ(first.failure, "");
  EXPECT_EQ(first.tally.committed, 9);
  EXPECT_EQ(first.tally.added, 9);
  EXPECT_EQ(first.tally.invalid_dates, 1);
  EXPECT_EQ(faults_.batches, (std::vector<std::vector<int>>{{1}, Range(2, 9)}));
  EXPECT_EQ(told, (std::vector<int>{1, 9})) << "progress is told per commit, before Drain returns";
  EXPECT_EQ(PositionsOf(InStore()), Range(1, 9)) << "stored in the order handed over";

  // The same records again (a rerun that reads them anew): committed, none new.
  faults_.Allow(100);
  for (int n = 1; n <= 9; ++n) ASSERT_TRUE(writer.HandOver(Record(n, n == 5)));
  const StoreWriter::Drained again = writer.Drain();
  EXPECT_EQ(again.tally.committed, 9);
  EXPECT_EQ(again.tally.added, 0);
  EXPECT_EQ(again.tally.invalid_dates, 1);
  EXPECT_EQ(InStore().size(), 9u);
}

TEST_P(Writer, ASlowStoreHoldsTheLineBackInsteadOfQueueingWithoutBound) {
  constexpr int kLimit = 4;
  StoreWriter writer(*store_, {}, kLimit);
  ASSERT_TRUE(writer.HandOver(Record(1)));
  ASSERT_TRUE(faults_.Begun(1));  // record 1 is in a commit that waits
  std::atomic<int> handed{0};
  std::thread line([&] {
    for (int n = 2; n <= 3 * kLimit; ++n) {
      if (!writer.HandOver(Record(n))) return;
      ++handed;
    }
  });
  // kLimit records wait behind the commit: the next hand-over waits for room.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (handed < kLimit && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(handed, kLimit);
  faults_.Allow(100);
  line.join();
  const StoreWriter::Drained drained = writer.Drain();
  EXPECT_EQ(drained.tally.committed, 3 * kLimit);
  EXPECT_EQ(PositionsOf(InStore()), Range(1, 3 * kLimit));
  for (const auto& batch : faults_.batches) EXPECT_LE(batch.size(), static_cast<std::size_t>(kLimit));
}

TEST_P(Writer, AFailedCommitIsTheLastAndDrainSaysWhy) {
  faults_.fail_position = 3;
  StoreWriter writer(*store_);
  ASSERT_TRUE(writer.HandOver(Record(1)));
  ASSERT_TRUE(faults_.Begun(1));
  ASSERT_TRUE(writer.HandOver(Record(2)));
  ASSERT_TRUE(writer.HandOver(Record(3)));
  faults_.Allow(1);               // {1} commits
  ASSERT_TRUE(faults_.Begun(2));  // {2, 3} waits for its permit...
  ASSERT_TRUE(writer.HandOver(Record(4)));
  ASSERT_TRUE(writer.HandOver(Record(5)));  // ...and these queue behind it
  faults_.Allow(100);                       // {2, 3} fails
  const StoreWriter::Drained drained = writer.Drain();
  EXPECT_NE(drained.failure.find("disk I/O error"), std::string::npos) << drained.failure;
  EXPECT_EQ(drained.tally.committed, 1);
  EXPECT_FALSE(writer.HandOver(Record(6))) << "a writer whose store failed takes nothing more";
  EXPECT_EQ(writer.Drain().failure, drained.failure);
  EXPECT_EQ(PositionsOf(InStore()), std::vector<int>{1}) << "nothing of the failed batch, nothing after it";
  EXPECT_EQ(store_->Positions("A", 1).size(), 1u);
  EXPECT_EQ(faults_.begun, 2);
}

INSTANTIATE_TEST_SUITE_P(Both, Writer, ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres), StoreKindName);

using CollectingIntoAFailingStore = SimSite;

TEST_F(CollectingIntoAFailingStore, StopsTheLineBeforeClearingAndTheNextRunReadsWhatWasNotCommitted) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 8;
  AddLine("A", o);
  options_.clear = collect::ClearMode::kAll;
  // Machine 1's fifth record fails to commit, slowly: a worker that did not wait for
  // its writer would have cleared the machine by then.
  StoreFaults faults;
  faults.fail_position = 5;
  faults.fail_after = 300ms;
  options_.open_store = [&faults](const std::string& at) {
    return std::make_unique<FaultyStore>(collect::OpenStore(at), faults);
  };
  const collect::RunSummary failed = Collect();
  EXPECT_FALSE(faults.overlapped) << "the worker and its writer used the store at once";
  ASSERT_EQ(failed.lines.size(), 1u);
  EXPECT_NE(failed.lines[0].error.find("the store failed: disk I/O error"), std::string::npos) << failed.ToJson();
  const collect::MachineSummary& first = Machine(failed, "A", 1);
  EXPECT_EQ(first.cleared, "no") << failed.ToJson();
  EXPECT_EQ(Line("A").Machine(1)->records.size(), 8u) << "the machine keeps what was not committed";
  EXPECT_NE(Machine(failed, "A", 2).error.find("not read"), std::string::npos);
  // Exactly what the summary counts is stored: a prefix of the machine's positions.
  auto store = store_.Open();
  const std::vector<int> stored = PositionsOf(All(*store));
  EXPECT_EQ(stored, Range(1, first.read));
  EXPECT_LT(first.read, 5);

  options_.open_store = nullptr;
  const collect::RunSummary rerun = Collect();
  EXPECT_TRUE(rerun.Complete()) << rerun.ToJson();
  EXPECT_EQ(Machine(rerun, "A", 1).read, 8 - first.read);
  EXPECT_EQ(Machine(rerun, "A", 1).cleared, "all");
  EXPECT_EQ(Machine(rerun, "A", 2).cleared, "all");
  ExpectStoredAsHeld("A");
}

}  // namespace
}  // namespace rivo::testkit
