#include "collect/store_reader.h"

#include "collect/store_rows.h"
#include "collect/store_sql.h"

namespace rivo::collect {

void StoreReader::Each(const RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) {
  const sql::Query query = sql::SelectRecords(filter, [this](int n) { return Placeholder(n); });
  Rows(query.text, query.params, [&](const Row& row) { return each(sql::RecordFromRow(row)); });
}

std::unique_ptr<StoreReader> OpenStoreReader(const std::string& location) {
  return IsServerLocation(location) ? OpenPostgresReader(location) : OpenSqliteReader(location);
}

}  // namespace rivo::collect
