// The stores built without libpq (the Windows build: Debian has no Windows build of
// it): a postgresql:// location is refused with a clear error, and SQLite files work
// as everywhere.
#include "collect/sql_connection.h"

namespace rivo::collect {

std::unique_ptr<SqlConnection> ConnectPostgres(const std::string&, Access) {
  throw StoreError("this build of rivo has no PostgreSQL client: give --store a SQLite file");
}

}  // namespace rivo::collect
