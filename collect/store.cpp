#include "collect/store.h"

#include "collect/postgres_store.h"
#include "collect/sqlite_store.h"

namespace rivo::collect {

bool IsFilterDate(const std::string& text) { return IsDateTimeText(text.size() == 10 ? text + " 00:00:00" : text); }

bool IsServerLocation(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<RecordStore> OpenStore(const std::string& location) {
  return IsServerLocation(location) ? OpenPostgresStore(location) : OpenSqliteStore(location);
}

}  // namespace rivo::collect
