// One connection to a store's database, SQLite or PostgreSQL, with the little the
// store's SQL needs of it. Everything above this (collect/sql_store.cpp, the schema
// and its migrations, the readers, the run history) is written once for both.
//
// A connection is used by one thread at a time. Failures throw StoreError with the
// database's own words (a PostgreSQL message without any credential in it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect/store_sql.h"

namespace rivo::collect {

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  virtual sql::Dialect Dialect() const = 0;
  virtual std::string Placeholder(int n) const = 0;
  // The location as it may be shown: a file path, or a URI without its password.
  virtual const std::string& Shown() const = 0;

  // Statements without parameters, separated by semicolons.
  virtual void Script(const std::string& text) = 0;
  // One statement with `params` bound in order; how many rows it changed.
  virtual int64_t Run(const std::string& text, const std::vector<SqlValue>& params = {}) = 0;
  // One statement's rows, handed over one at a time (`each` returns false to stop).
  virtual void Rows(const std::string& text, const std::vector<std::string>& params,
                    const std::function<bool(const Row&)>& each) = 0;

  // Everything committed so far survives a power loss once this returns.
  virtual void MakeDurable() = 0;
};

// The first column of the first row, if there is one (and it is not null).
std::optional<std::string> FirstValue(SqlConnection& c, const std::string& text,
                                      const std::vector<std::string>& params = {});

enum class Access {
  kWrite,  // a collector's: the location may be a new file in an existing folder
  kRead,   // a reader's: never makes, changes or locks anything
};

// A SQLite file. Refused: a path that is neither a regular file nor a new name in an
// existing folder, and for kWrite a file that cannot be written.
std::unique_ptr<SqlConnection> ConnectSqlite(const std::string& path, Access access);
// A PostgreSQL server by libpq's connection URI; what it leaves out comes from PGHOST,
// PGUSER, ... kRead makes the session's transactions read-only.
std::unique_ptr<SqlConnection> ConnectPostgres(const std::string& uri, Access access);

// Runs BEGIN at once and ROLLBACK when it goes out of scope uncommitted (an error
// thrown on the way), so no path leaves a transaction open. A SQLite transaction
// takes the write lock at its start (BEGIN IMMEDIATE): two writers never both read
// and then fail to write.
class Transaction {
 public:
  explicit Transaction(SqlConnection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

 private:
  SqlConnection& c_;
  bool open_ = true;
};

}  // namespace rivo::collect
