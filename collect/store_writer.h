// Commits a line's records on a thread of its own, so that the line's next exchange
// never waits for the store.
//
// The line worker hands each record over as soon as it is read; the writer commits
// them in the order they were handed over, each as soon as it gets to it. Whatever
// was handed over while a commit ran goes into the next transaction, all together.
// At most `limit` records wait (a few dozen): a store slower than the line holds the
// line back (HandOver waits for room) instead of growing the queue.
//
// What the worker relies on:
//   - Drain() returns once everything handed over is committed, or the store has
//     failed. The worker drains before it uses the store itself and before anything
//     that cannot be undone (making the store durable and clearing a machine, the end
//     of a run), so nothing it clears or vouches for is still waiting here.
//   - A commit that fails (StoreError, or anything else thrown) is the writer's last:
//     nothing of that batch and nothing handed over after it is committed. The store
//     holds a prefix of what was handed over, the rest is still on the machine and is
//     read again next run. HandOver says false from then on; Drain says why.
//   - Each commit is one transaction of the store's: a process killed at any moment
//     leaves every committed record whole.
//
// The writer owns nothing but the hand-over. The store stays the worker's; the writer
// uses it only between a HandOver and the Drain that follows, so the worker and the
// writer never use it at once (a SQLite or PostgreSQL connection may change threads,
// but is not for two at the same time).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "collect/store.h"

namespace rivo::collect {

class StoreWriter {
 public:
  // What was committed since the last Drain.
  struct Tally {
    int committed = 0;      // records committed
    int added = 0;          // of them, new to the store (the rest were stored before)
    int invalid_dates = 0;  // of them, holding a date and time that is not a real one
  };

  struct Drained {
    Tally tally;
    std::string failure;  // the store's words when it failed ("" while it works)
  };

  // Called on the writer's thread after each committed batch, with the tally since the
  // last Drain (this batch included), before a Drain can return. Must not throw.
  using Committed = std::function<void(const std::vector<StoredRecord>& batch, const Tally& since_drain)>;

  static constexpr std::size_t kDefaultLimit = 32;

  explicit StoreWriter(RecordStore& store, Committed committed = {}, std::size_t limit = kDefaultLimit);
  // Commits what still waits (unless the store failed), then ends the thread.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Queues the record for the next commit, waiting while `limit` records wait already.
  // False once the store has failed: the record is not taken.
  bool HandOver(StoredRecord record);

  // Waits until every record handed over is committed (or the store failed); what was
  // committed since the last Drain, and the failure if any (it stays: a writer whose
  // store failed commits nothing more).
  Drained Drain();

 private:
  void Run();

  RecordStore& store_;
  const Committed committed_;
  const std::size_t limit_;

  std::mutex mutex_;
  std::condition_variable work_;     // the writer's: records wait, or it is to stop
  std::condition_variable settled_;  // the worker's: room in the queue, or a commit ended
  std::vector<StoredRecord> waiting_;
  bool committing_ = false;
  bool stopping_ = false;
  std::string failure_;
  Tally tally_;

  std::thread thread_;  // last: it starts once everything above is in place
};

}  // namespace rivo::collect
