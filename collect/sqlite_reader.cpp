// Reading a SQLite store without touching it: the file is opened read-only (a
// missing file is not made) and queries run with query_only on. A collector may be
// writing at the same time: in write-ahead-log mode readers and the writer do not
// block each other.
#include <sqlite3.h>

#include <filesystem>

#include "collect/store_rows.h"
#include "collect/store_sql.h"

namespace rivo::collect {

void SqliteRows(sqlite3* db, const std::string& query, const std::vector<std::string>& params,
                const std::function<bool(const Row&)>& each) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, query.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (sqlite3_bind_text(raw, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
  }
  const Row row = [raw](int column) { return reinterpret_cast<const char*>(sqlite3_column_text(raw, column)); };
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return;
    if (rc != SQLITE_ROW) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    if (!each(row)) return;
  }
}

namespace {

std::string Numbered(int n) { return "?" + std::to_string(n); }

class SqliteReader final : public StoreReader {
 public:
  explicit SqliteReader(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw StoreError("no store at " + path);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open the store " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
    try {
      sqlite3_exec(db_, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
      // The tables a store has, with every column read from them.
      Rows(sql::SelectRecords({}, Numbered).text + " LIMIT 0", {}, [](const Row&) { return true; });
      Rows("SELECT line, machine, position, record_key FROM positions LIMIT 0", {}, [](const Row&) { return true; });
    } catch (const StoreError& e) {
      sqlite3_close(db_);
      throw StoreError(path + " is not a record store (" + e.what() + ")");
    }
  }
  ~SqliteReader() override { sqlite3_close(db_); }

  std::string Placeholder(int n) const override { return Numbered(n); }

  void Rows(const std::string& query, const std::vector<std::string>& params,
            const std::function<bool(const Row&)>& each) override {
    SqliteRows(db_, query, params, each);
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<StoreReader> OpenSqliteReader(const std::string& path) { return std::make_unique<SqliteReader>(path); }

}  // namespace rivo::collect
