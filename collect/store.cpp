#include "collect/store.h"

#include "collect/postgres_store.h"
#include "collect/sqlite_store.h"

namespace rivo::collect {

bool IsFilterDate(const std::string& text) {
  static const std::string pattern = "dddd-dd-dd dd:dd:dd";
  if (text.size() != 10 && text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

bool IsServerLocation(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<RecordStore> OpenStore(const std::string& location) {
  return IsServerLocation(location) ? OpenPostgresStore(location) : OpenSqliteStore(location);
}

}  // namespace rivo::collect
