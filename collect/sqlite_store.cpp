// The embedded store: one SQLite file in write-ahead-log mode. Each commit is one
// transaction, so a collector killed at any moment leaves every committed record
// whole and nothing half-written; synchronous=NORMAL makes a commit cheap, and
// MakeDurable commits once with synchronous=FULL before anything irreversible is
// done: that commit syncs the log, and with it every commit before it, whatever
// readers have the file open (a checkpoint would have to wait for them).
#include <sqlite3.h>

#include <filesystem>

#include "collect/sqlite_store.h"
#include "collect/store_rows.h"
#include "collect/store_sql.h"

namespace rivo::collect {
namespace {

// Numbered placeholders ("?1", "?2") let one parameter be used twice in a statement, as
// RepositionRecord does with its third.
std::string Numbered(int n) { return "?" + std::to_string(n); }

// Owns one prepared statement for the connection it was made on; copying is deleted, so exactly
// one owner finalizes it.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& text) : db_(db) {
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may end right after the call; with
  // `null` set, `value` is ignored and NULL is bound.
  void Bind(int index, const std::string& value, bool null = false) {
    const int rc =
        null ? sqlite3_bind_null(stmt_, index)
             : sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  // True while there is a row.
  bool Step() {
    // Any result other than a row or the end, SQLITE_BUSY after the busy timeout among them,
    // throws with SQLite's message.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  // Needed before a statement run earlier is bound again: it rewinds it and drops the old values,
  // so a parameter left unbound is NULL, not the last record's.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // The pointer belongs to SQLite and stays valid only until the next Step or Reset; copy it
  // before then.
  const char* Text(int column) { return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore final : public RecordStore {
 public:
  // Makes the file's folder when missing (its errors are ignored: the open below reports them),
  // then opens or creates the file and prepares the three statements Commit reuses.
  explicit SqliteStore(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open the store " + path + ": " + why);
    }
    // Several workers (and another collector on the same file) take turns writing.
    sqlite3_busy_timeout(db_, 30000);
    try {
      Exec("PRAGMA journal_mode=WAL");
      Exec("PRAGMA synchronous=NORMAL");
      // BEGIN IMMEDIATE takes the write lock before the schema runs, so two collectors opening one
      // new file make its tables one after the other.
      Exec("BEGIN IMMEDIATE;" + sql::Schema(sql::Dialect::kSqlite) + "COMMIT;");
      insert_ = std::make_unique<Statement>(db_, sql::InsertRecord(Numbered));
      position_ = std::make_unique<Statement>(db_, sql::UpsertPosition(Numbered));
      reposition_ = std::make_unique<Statement>(db_, sql::RepositionRecord(Numbered));
    } catch (const StoreError& e) {
      // Undoes a schema transaction a failed statement left open; with none open, the ROLLBACK
      // fails quietly.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
      throw StoreError("cannot use the store " + path + ": " + e.what());
    }
  }

  // Statements are finalized first: sqlite3_close refuses to close a connection that still has
  // any.
  ~SqliteStore() override {
    insert_.reset();
    position_.reset();
    reposition_.reset();
    sqlite3_close(db_);
  }

  std::map<int, std::string> Positions(const std::string& line, int machine) override {
    Statement q(db_, "SELECT position, record_key FROM positions WHERE line = ?1 AND machine = ?2");
    q.Bind(1, line);
    q.Bind(2, std::to_string(machine));
    std::map<int, std::string> out;
    while (q.Step()) out[std::atoi(q.Text(0))] = q.Text(1);
    return out;
  }

  int Commit(const std::vector<StoredRecord>& batch) override {
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here,
    // under the busy timeout, not midway through the batch.
    Exec("BEGIN IMMEDIATE");
    try {
      int added = 0;
      for (const StoredRecord& r : batch) {
        const sql::RecordValues v = sql::ValuesOf(r);
        insert_->Reset();
        for (int i = 0; i < sql::kRecordColumnCount; ++i) insert_->Bind(i + 1, v.text[i], v.null[i]);
        insert_->Step();
        // 1 when the row was new, 0 when ON CONFLICT kept the stored one: a batch of three with
        // one stored before returns 2.
        added += sqlite3_changes(db_);
        // Both statements take the same four parameters in the same order: the position is noted
        // with the record's key, then a record stored at another position is moved to this one.
        for (Statement* q : {position_.get(), reposition_.get()}) {
          q->Reset();
          q->Bind(1, r.line);
          q->Bind(2, std::to_string(r.machine));
          q->Bind(3, std::to_string(r.position));
          q->Bind(4, RecordKey(r.text));
          q->Step();
        }
      }
      Exec("COMMIT");
      return added;
    } catch (...) {
      // Any failure undoes the whole batch, records and positions alike, so a retry starts from
      // what was committed.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void ForgetPositions(const std::string& line, int machine) override {
    Statement q(db_, "DELETE FROM positions WHERE line = ?1 AND machine = ?2");
    q.Bind(1, line);
    q.Bind(2, std::to_string(machine));
    q.Step();
  }

  void MakeDurable() override {
    // Only this one commit runs with FULL; NORMAL is put back afterwards, on failure too, so later
    // commits stay cheap.
    Exec("PRAGMA synchronous=FULL");
    try {
      Exec(
          "INSERT INTO sync_marks (name, at) VALUES ('durable', strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) "
          "ON CONFLICT (name) DO UPDATE SET at = excluded.at");
    } catch (...) {
      sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      throw;
    }
    Exec("PRAGMA synchronous=NORMAL");
  }

  void Each(const RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) override {
    const sql::Query query = sql::SelectRecords(filter, Numbered);
    // Rows become records one at a time as they are stepped; `each` returning false stops the
    // loop.
    SqliteRows(db_, query.text, query.params, [&](const Row& row) { return each(sql::RecordFromRow(row)); });
  }

 private:
  // Runs one or more statements; SQLite's own message is preferred over the connection's last
  // error, and freed once copied.
  void Exec(const std::string& text) {
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw StoreError("SQLite: " + why);
    }
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> insert_;
  std::unique_ptr<Statement> position_;
  std::unique_ptr<Statement> reposition_;
};

}  // namespace

std::unique_ptr<RecordStore> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace rivo::collect
