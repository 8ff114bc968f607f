// A store opened only to be looked at (the web console): it is never made, changed
// or migrated, and a location that holds no store is refused rather than created.
// Beyond the records themselves (RecordSource, the same rows in the same order as
// `rivo records`), it runs the reader's own SELECTs, always with bound parameters.
//
// A reader is used by one thread at a time; open one per thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect/store.h"
#include "collect/store_sql.h"

namespace rivo::collect {

class StoreReader : public RecordSource {
 public:
  // The n-th (1-based) parameter's placeholder in this database's SQL: "?1" or "$1".
  virtual std::string Placeholder(int n) const = 0;
  // The store's schema version (collect/store_schema.h): 0 for a store made before
  // versions were kept, which has no run history yet.
  virtual int SchemaVersion() const = 0;

  // Runs one read-only statement with `params` bound to its placeholders in order,
  // and hands the rows over one at a time (`each` returns false to stop). Throws
  // StoreError with the database's own words.
  virtual void Rows(const std::string& query, const std::vector<std::string>& params,
                    const std::function<bool(const Row&)>& each) = 0;

  void Each(const RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) override;
};

// A location as OpenStore takes it. Throws StoreError when nothing is there, when it
// cannot be read, or when it is not a record store.
std::unique_ptr<StoreReader> OpenStoreReader(const std::string& location);

}  // namespace rivo::collect
