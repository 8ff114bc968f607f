#include "collect/sql_connection.h"

namespace rivo::collect {

std::optional<std::string> FirstValue(SqlConnection& c, const std::string& text,
                                      const std::vector<std::string>& params) {
  std::optional<std::string> out;
  c.Rows(text, params, [&](const Row& row) {
    if (const char* v = row(0)) out = v;
    return false;
  });
  return out;
}

Transaction::Transaction(SqlConnection& c) : c_(c) {
  c_.Script(c_.Dialect() == sql::Dialect::kSqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    c_.Script("ROLLBACK");
  } catch (const StoreError&) {
    // The connection is gone or the database ended the transaction itself: nothing
    // of it was committed either way.
  }
}

void Transaction::Commit() {
  // A COMMIT that fails may leave the transaction open (a busy SQLite): the
  // destructor then rolls it back.
  c_.Script("COMMIT");
  open_ = false;
}

}  // namespace rivo::collect
