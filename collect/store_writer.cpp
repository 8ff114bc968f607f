#include "collect/store_writer.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace rivo::collect {

StoreWriter::StoreWriter(RecordStore& store, Committed committed, std::size_t limit)
    : store_(store),
      committed_(std::move(committed)),
      limit_(std::max<std::size_t>(limit, 1)),
      thread_([this] { Run(); }) {}

StoreWriter::~StoreWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

bool StoreWriter::HandOver(StoredRecord record) {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return waiting_.size() < limit_ || !failure_.empty(); });
  if (!failure_.empty()) return false;
  waiting_.push_back(std::move(record));
  work_.notify_one();
  return true;
}

StoreWriter::Drained StoreWriter::Drain() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return waiting_.empty() && !committing_; });
  Drained out{tally_, failure_};
  tally_ = {};
  return out;
}

void StoreWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
    if (waiting_.empty()) return;  // stopping, and nothing is left
    std::vector<StoredRecord> batch;
    batch.swap(waiting_);
    committing_ = true;
    settled_.notify_all();  // room in the queue again
    lock.unlock();

    Tally done;
    std::string failure;
    try {
      done.added = store_.Commit(batch);
      done.committed = static_cast<int>(batch.size());
      done.invalid_dates = static_cast<int>(
          std::count_if(batch.begin(), batch.end(), [](const StoredRecord& r) { return !r.fields.date_valid; }));
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "an unknown failure";
    }

    lock.lock();
    if (failure.empty()) {
      tally_.committed += done.committed;
      tally_.added += done.added;
      tally_.invalid_dates += done.invalid_dates;
      if (committed_) {
        // Told outside the lock (a progress display may take its time); Drain still
        // waits for it, as committing_ is cleared only afterwards.
        const Tally since_drain = tally_;
        lock.unlock();
        committed_(batch, since_drain);
        lock.lock();
      }
    } else {
      // Nothing after a failed batch is committed: what waits is dropped, and HandOver
      // takes nothing more. It is all still on the machine.
      failure_ = std::move(failure);
      waiting_.clear();
    }
    committing_ = false;
    settled_.notify_all();
  }
}

}  // namespace rivo::collect
