// The shared store: several collector PCs write into one server. The natural key
// makes two collectors that read the same record store it once (ON CONFLICT DO
// NOTHING is safe against a concurrent insert of the same key), and the tables are
// made under an advisory lock so two collectors starting together do not race.
#include <libpq-fe.h>

#include "collect/postgres_store.h"
#include "collect/store_rows.h"
#include "collect/store_sql.h"

namespace rivo::collect {
namespace {

void IgnoreNotice(void*, const char*) {}

// Two collectors starting together make the tables one after the other.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7462019);";

std::string Dollar(int n) { return "$" + std::to_string(n); }

struct Result {
  PGresult* r;
  explicit Result(PGresult* result) : r(result) {}
  ~Result() { PQclear(r); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
};

class PostgresStore final : public RecordStore {
 public:
  explicit PostgresStore(const std::string& uri) : conn_(ConnectPostgres(uri)) {
    // The schema's "already exists" notices are not for the operator.
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    try {
      // A commit returns only once the server has it on disk, whatever the server's
      // own default: a machine is cleared on the strength of these commits.
      Exec("SET synchronous_commit = on");
      Exec(std::string("BEGIN;") + kSchemaLock + sql::Schema(sql::Dialect::kPostgres) + "COMMIT;");
    } catch (const StoreError&) {
      PQfinish(conn_);
      throw;
    }
    insert_ = sql::InsertRecord(Dollar);
    position_ = sql::UpsertPosition(Dollar);
    reposition_ = sql::RepositionRecord(Dollar);
  }

  ~PostgresStore() override { PQfinish(conn_); }

  std::map<int, std::string> Positions(const std::string& line, int machine) override {
    Result r(Params("SELECT position, record_key FROM positions WHERE line = $1 AND machine = $2",
                    {line, std::to_string(machine)}, {}, PGRES_TUPLES_OK));
    std::map<int, std::string> out;
    for (int i = 0; i < PQntuples(r.r); ++i) out[std::atoi(PQgetvalue(r.r, i, 0))] = PQgetvalue(r.r, i, 1);
    return out;
  }

  int Commit(const std::vector<StoredRecord>& batch) override {
    Exec("BEGIN");
    try {
      int added = 0;
      for (const StoredRecord& rec : batch) {
        const sql::RecordValues v = sql::ValuesOf(rec);
        Result ins(Params(insert_, v.text, v.null, PGRES_COMMAND_OK));
        added += std::atoi(PQcmdTuples(ins.r));
        const std::vector<std::string> place = {rec.line, std::to_string(rec.machine), std::to_string(rec.position),
                                                RecordKey(rec.text)};
        Result pos(Params(position_, place, {}, PGRES_COMMAND_OK));
        Result moved(Params(reposition_, place, {}, PGRES_COMMAND_OK));
      }
      Exec("COMMIT");
      return added;
    } catch (...) {
      PQclear(PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  void ForgetPositions(const std::string& line, int machine) override {
    Result r(Params("DELETE FROM positions WHERE line = $1 AND machine = $2", {line, std::to_string(machine)}, {},
                    PGRES_COMMAND_OK));
  }

  // A commit returns once the server has it on disk (synchronous_commit is on).
  void MakeDurable() override {}

  void Each(const RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) override {
    const sql::Query query = sql::SelectRecords(filter, Dollar);
    PostgresRows(conn_, query.text, query.params, [&](const Row& row) { return each(sql::RecordFromRow(row)); });
  }

 private:
  void Exec(const std::string& text) {
    PGresult* r = PQexec(conn_, text.c_str());
    const ExecStatusType status = PQresultStatus(r);
    const std::string why = PostgresMessage(PQresultErrorMessage(r));
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw StoreError("PostgreSQL: " + why);
  }

  PGresult* Params(const std::string& text, const std::vector<std::string>& params, const std::vector<bool>& null,
                   ExecStatusType expected) {
    std::vector<const char*> values;
    for (std::size_t i = 0; i < params.size(); ++i) {
      values.push_back(i < null.size() && null[i] ? nullptr : params[i].c_str());
    }
    PGresult* r =
        PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != expected) {
      const std::string why = PostgresMessage(PQresultErrorMessage(r));
      PQclear(r);
      throw StoreError("PostgreSQL: " + why);
    }
    return r;
  }

  PGconn* conn_;
  std::string insert_;
  std::string position_;
  std::string reposition_;
};

}  // namespace

std::unique_ptr<RecordStore> OpenPostgresStore(const std::string& uri) { return std::make_unique<PostgresStore>(uri); }

}  // namespace rivo::collect
