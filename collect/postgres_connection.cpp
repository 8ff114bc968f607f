// A store on a PostgreSQL server, through libpq. A collector's commits return only
// once the server has them on disk (synchronous_commit on, whatever the server's own
// default): a machine is cleared on the strength of these commits. A reader's session
// is read-only, so the server itself refuses any change.
//
// Every message shown goes through Redacted (collect/redaction.h): libpq quotes a
// malformed URI, or a part of it, in its own messages.
#include <libpq-fe.h>

#include "collect/redaction.h"
#include "collect/sql_connection.h"

namespace rivo::collect {
namespace {

void IgnoreNotice(void*, const char*) {}

struct ResultEnd {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultEnd>;

class PostgresConnection final : public SqlConnection {
 public:
  PostgresConnection(const std::string& uri, Access access) : uri_(uri), shown_(Redacted(uri, uri)) {
    conn_ = PQconnectdb(uri.c_str());
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      throw StoreError("cannot connect to the store " + shown_ + ": " + Message(why));
    }
    // The schema's "already exists" notices are not for the operator.
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    try {
      Script(access == Access::kRead ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"
                                     : "SET synchronous_commit = on");
    } catch (const StoreError&) {
      PQfinish(conn_);
      throw;
    }
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  sql::Dialect Dialect() const override { return sql::Dialect::kPostgres; }
  std::string Placeholder(int n) const override { return "$" + std::to_string(n); }
  const std::string& Shown() const override { return shown_; }

  void Script(const std::string& text) override {
    const Result r(PQexec(conn_, text.c_str()));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(r.get());
  }

  int64_t Run(const std::string& text, const std::vector<SqlValue>& params) override {
    std::vector<const char*> values;
    for (const SqlValue& p : params) values.push_back(p ? p->c_str() : nullptr);
    const Result r(PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                nullptr, 0));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(r.get());
    return std::atoll(PQcmdTuples(r.get()));
  }

  // In single-row mode, so a result of any size takes the memory of one row.
  void Rows(const std::string& text, const std::vector<std::string>& params,
            const std::function<bool(const Row&)>& each) override {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    if (!PQsendQueryParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0) ||
        !PQsetSingleRowMode(conn_)) {
      throw StoreError("PostgreSQL: " + Message(PQerrorMessage(conn_)));
    }
    // Rows come one at a time; after a stop the rest are read and dropped so the
    // connection is usable again.
    bool wanted = true;
    std::string failure;
    while (PGresult* raw = PQgetResult(conn_)) {
      const Result result(raw);
      const ExecStatusType status = PQresultStatus(raw);
      if (status == PGRES_SINGLE_TUPLE && wanted) {
        wanted = each([raw](int column) -> const char* {
          return PQgetisnull(raw, 0, column) ? nullptr : PQgetvalue(raw, 0, column);
        });
      } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
        failure = Message(PQresultErrorMessage(raw));
      }
    }
    if (!failure.empty()) throw StoreError("PostgreSQL: " + failure);
  }

  // A commit returns once the server has it on disk (synchronous_commit is on).
  void MakeDurable() override {}

 private:
  // libpq's message without its trailing line break, and without credentials.
  std::string Message(std::string text) const {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return Redacted(text, uri_);
  }

  [[noreturn]] void Fail(PGresult* r) const {
    throw StoreError("PostgreSQL: " + Message(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)));
  }

  const std::string uri_;
  const std::string shown_;
  PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> ConnectPostgres(const std::string& uri, Access access) {
  return std::make_unique<PostgresConnection>(uri, access);
}

}  // namespace rivo::collect
