// Read-only store readers shared by the server's threads: each request takes one for
// itself and gives it back, so connections (and SQLite's page caches) are reused. A
// reader whose request failed on the store is dropped, not given back: the next
// request opens a fresh one (a server that restarted, a file that was replaced).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "collect/store_reader.h"

namespace rivo::serve {

class ReaderPool {
 public:
  explicit ReaderPool(std::string location) : location_(std::move(location)) {}

  class Lease {
   public:
    Lease(ReaderPool& pool, std::unique_ptr<collect::StoreReader> reader) : pool_(pool), reader_(std::move(reader)) {}
    ~Lease();
    Lease(Lease&&) = default;
    collect::StoreReader& operator*() const { return *reader_; }
    // The reader failed: do not give it back.
    void Drop() { reader_.reset(); }

   private:
    ReaderPool& pool_;
    std::unique_ptr<collect::StoreReader> reader_;
  };

  // Throws collect::StoreError when no reader can be opened.
  Lease Take();

 private:
  std::string location_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<collect::StoreReader>> idle_;
};

}  // namespace rivo::serve
