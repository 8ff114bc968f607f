// A SQLite store file. A collector's connection is in write-ahead-log mode (set by
// the schema, collect/store_schema.cpp, once the file is known to be ours): each
// commit is one transaction, so a collector killed at any moment leaves every
// committed record whole and nothing half-written, and readers and the writer do not
// block each other. synchronous=NORMAL makes a commit cheap; MakeDurable commits once
// with synchronous=FULL before anything irreversible is done: that commit syncs the
// log, and with it every commit before it, whatever readers have the file open (a
// checkpoint would have to wait for them).
#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "collect/sql_connection.h"

namespace rivo::collect {
namespace {

[[noreturn]] void Fail(sqlite3* db) { throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db)); }

struct StatementEnd {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementEnd>;

Statement Prepare(sqlite3* db, const std::string& text) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), -1, &raw, nullptr) != SQLITE_OK) Fail(db);
  return Statement(raw);
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const SqlValue& value) {
  const int rc = value
                     ? sqlite3_bind_text(stmt, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT)
                     : sqlite3_bind_null(stmt, index);
  if (rc != SQLITE_OK) Fail(db);
}

// What may be opened as a store at `path`: a regular file, or (to be made) a new name
// in a folder that exists. Anything else, a device like /dev/null, a folder, a FIFO,
// would be written beside (its journal) or hang.
void CheckPath(const std::string& path, Access access) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) throw StoreError(path + " is not a regular file: no store can be there");
    return;
  }
  if (access == Access::kRead) throw StoreError("no store at " + path);
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) throw StoreError("cannot make the store " + path + ": its folder does not exist");
}

class SqliteConnection final : public SqlConnection {
 public:
  SqliteConnection(const std::string& path, Access access) : path_(path) {
    CheckPath(path, access);
    const int flags = (access == Access::kRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open the store " + path + ": " + why);
    }
    // A file the process may not write is opened read-only without a word: a
    // collector finds out now, before it reads anything from a machine.
    if (access == Access::kWrite && sqlite3_db_readonly(db_, "main") == 1) {
      sqlite3_close(db_);
      throw StoreError("cannot use the store " + path + ": the file is read-only");
    }
    if (access == Access::kRead) sqlite3_exec(db_, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    // Several workers (and another collector on the same file) take turns writing.
    sqlite3_busy_timeout(db_, access == Access::kRead ? 10000 : 30000);
  }

  ~SqliteConnection() override {
    statements_.clear();
    sqlite3_close(db_);
  }

  sql::Dialect Dialect() const override { return sql::Dialect::kSqlite; }
  std::string Placeholder(int n) const override { return "?" + std::to_string(n); }
  const std::string& Shown() const override { return path_; }

  void Script(const std::string& text) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw StoreError("SQLite: " + why);
    }
  }

  // The statements a collector runs again and again are prepared once.
  int64_t Run(const std::string& text, const std::vector<SqlValue>& params) override {
    auto& stmt = statements_[text];
    if (!stmt) stmt = Prepare(db_, text);
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    for (std::size_t i = 0; i < params.size(); ++i) Bind(db_, stmt.get(), static_cast<int>(i + 1), params[i]);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      const std::string why = sqlite3_errmsg(db_);
      sqlite3_reset(stmt.get());
      throw StoreError("SQLite: " + why);
    }
    sqlite3_reset(stmt.get());
    return sqlite3_changes(db_);
  }

  void Rows(const std::string& text, const std::vector<std::string>& params,
            const std::function<bool(const Row&)>& each) override {
    const Statement stmt = Prepare(db_, text);
    for (std::size_t i = 0; i < params.size(); ++i) Bind(db_, stmt.get(), static_cast<int>(i + 1), params[i]);
    sqlite3_stmt* raw = stmt.get();
    const Row row = [raw](int column) { return reinterpret_cast<const char*>(sqlite3_column_text(raw, column)); };
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) return;
      if (rc != SQLITE_ROW) Fail(db_);
      if (!each(row)) return;
    }
  }

  void MakeDurable() override {
    Script("PRAGMA synchronous=FULL");
    try {
      Script(
          "INSERT INTO sync_marks (name, at) VALUES ('durable', strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) "
          "ON CONFLICT (name) DO UPDATE SET at = excluded.at");
    } catch (...) {
      sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      throw;
    }
    Script("PRAGMA synchronous=NORMAL");
  }

 private:
  const std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, Statement> statements_;
};

}  // namespace

std::unique_ptr<SqlConnection> ConnectSqlite(const std::string& path, Access access) {
  return std::make_unique<SqliteConnection>(path, access);
}

}  // namespace rivo::collect
