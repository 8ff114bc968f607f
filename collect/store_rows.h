// The one loop per database that hands a SELECT's rows out one at a time, shared by
// the stores (collect/store.h) and their read-only readers (collect/store_reader.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect/store_reader.h"

struct sqlite3;
struct pg_conn;

namespace rivo::collect {

void SqliteRows(sqlite3* db, const std::string& query, const std::vector<std::string>& params,
                const std::function<bool(const Row&)>& each);

// In single-row mode, so a result of any size takes the memory of one row.
void PostgresRows(pg_conn* conn, const std::string& query, const std::vector<std::string>& params,
                  const std::function<bool(const Row&)>& each);

// A connection to the server; throws StoreError (the URI shown without its password).
pg_conn* ConnectPostgres(const std::string& uri);

// libpq's message without its trailing line break.
std::string PostgresMessage(std::string text);
// A connection URI as it may be shown: without a password.
std::string RedactedUri(const std::string& uri);

std::unique_ptr<StoreReader> OpenSqliteReader(const std::string& path);
std::unique_ptr<StoreReader> OpenPostgresReader(const std::string& uri);

}  // namespace rivo::collect
