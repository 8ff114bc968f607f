// The stores built without libpq (the Windows build: Debian has no Windows build of
// it): a postgresql:// location is refused with a clear error, and SQLite files work
// as everywhere.
#include "collect/postgres_store.h"
#include "collect/store_rows.h"

namespace rivo::collect {
namespace {

[[noreturn]] void NoServer() {
  throw StoreError("this build of rivo has no PostgreSQL client: give --store a SQLite file");
}

}  // namespace

std::unique_ptr<RecordStore> OpenPostgresStore(const std::string&) { NoServer(); }

std::unique_ptr<StoreReader> OpenPostgresReader(const std::string&) { NoServer(); }

}  // namespace rivo::collect
