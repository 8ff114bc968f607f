/*
 * Take hands out an idle reader, picked under the mutex, or opens a new one; the Lease's
 * destructor returns it to the idle list unless Drop emptied it.
 */
#include "serve/reader_pool.h"

namespace rivo::serve {

ReaderPool::Lease::~Lease() {
  // A moved-from or dropped lease holds no reader, so it has nothing to give back.
  if (!reader_) return;
  const std::lock_guard lock(pool_.mutex_);
  pool_.idle_.push_back(std::move(reader_));
}

ReaderPool::Lease ReaderPool::Take() {
  {
    const std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto reader = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(reader));
    }
  }
  // The reader is opened outside the lock, so a slow open holds up no other thread.
  return Lease(*this, collect::OpenStoreReader(location_));
}

}  // namespace rivo::serve
