// Reading a PostgreSQL store without touching it: the session's transactions are
// read-only, so the server itself refuses any change.
#include <libpq-fe.h>

#include "collect/store_rows.h"
#include "collect/store_sql.h"

namespace rivo::collect {

// Strips the line breaks and spaces that libpq leaves at the end of its messages, so that
// "refused\n" fits inside a longer message.
std::string PostgresMessage(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string RedactedUri(const std::string& uri) {
  const std::size_t scheme = uri.find("://");
  const std::size_t at = uri.find('@');
  if (scheme == std::string::npos || at == std::string::npos) return uri;
  const std::size_t colon = uri.find(':', scheme + 3);
  // When the first colon after the scheme comes after the '@', it belongs to a host:port, so there
  // is no password and the URI is returned as is.
  if (colon == std::string::npos || colon > at) return uri;
  return uri.substr(0, colon) + ":***" + uri.substr(at);
}

// Returns an open connection that the caller then owns. On failure the partly opened handle is
// finished, and StoreError names only the redacted URI.
PGconn* ConnectPostgres(const std::string& uri) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    const std::string why = conn ? PQerrorMessage(conn) : "out of memory";
    PQfinish(conn);
    throw StoreError("cannot connect to the store " + RedactedUri(uri) + ": " + PostgresMessage(why));
  }
  return conn;
}

void PostgresRows(PGconn* conn, const std::string& query, const std::vector<std::string>& params,
                  const std::function<bool(const Row&)>& each) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  // If sending the query or switching to single-row mode fails, PQerrorMessage holds the reason
  // and no rows are read.
  if (!PQsendQueryParams(conn, query.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr,
                         0) ||
      !PQsetSingleRowMode(conn)) {
    throw StoreError("PostgreSQL: " + PostgresMessage(PQerrorMessage(conn)));
  }
  // Rows come one at a time; after a stop the rest are read and dropped so the
  // connection is usable again.
  bool wanted = true;
  std::string failure;
  // PQgetResult returns null once the query is finished. The loop drains every result even after
  // an error, which leaves the connection ready for the next query.
  while (PGresult* raw = PQgetResult(conn)) {
    // Each result is freed at the end of its iteration, so a row passed to `each` is valid only
    // during that call.
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(raw, PQclear);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_SINGLE_TUPLE && wanted) {
      wanted = each([raw](int column) -> const char* {
        return PQgetisnull(raw, 0, column) ? nullptr : PQgetvalue(raw, 0, column);
      });
    } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
      failure = PostgresMessage(PQresultErrorMessage(raw));
    }
  }
  // The error is thrown only after the loop has drained every result.
  if (!failure.empty()) throw StoreError("PostgreSQL: " + failure);
}

namespace {

std::string Dollar(int n) { return "$" + std::to_string(n); }

class PostgresReader final : public StoreReader {
 public:
  // The session is made read-only first. Then LIMIT 0 probes of the records query and the
  // positions table refuse, when the reader is opened, a database that lacks them.
  explicit PostgresReader(const std::string& uri) : conn_(ConnectPostgres(uri)) {
    try {
      // SET returns no rows; Rows is used here only to run it and report failure.
      Rows("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", {}, [](const Row&) { return true; });
    } catch (const StoreError&) {
      PQfinish(conn_);
      throw;
    }
    try {
      Rows(sql::SelectRecords({}, Dollar).text + " LIMIT 0", {}, [](const Row&) { return true; });
      Rows("SELECT line, machine, position, record_key FROM positions LIMIT 0", {}, [](const Row&) { return true; });
    } catch (const StoreError& e) {
      PQfinish(conn_);
      // The probe's error is wrapped with the redacted URI so the operator knows which store was
      // refused.
      throw StoreError(RedactedUri(uri) + " is not a record store (" + e.what() + ")");
    }
  }
  ~PostgresReader() override { PQfinish(conn_); }

  std::string Placeholder(int n) const override { return Dollar(n); }

  void Rows(const std::string& query, const std::vector<std::string>& params,
            const std::function<bool(const Row&)>& each) override {
    PostgresRows(conn_, query, params, each);
  }

 private:
  PGconn* conn_;
};

}  // namespace

std::unique_ptr<StoreReader> OpenPostgresReader(const std::string& uri) {
  return std::make_unique<PostgresReader>(uri);
}

}  // namespace rivo::collect
