// The SQL both stores share: the tables, the statements, the export filter. The
// record columns come from the field table (collect/record_table.h); only the column
// types differ between the two databases.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collect/store.h"

namespace rivo::collect {

// One row of a result: a column's text, or nullptr where it is null.
using Row = std::function<const char*(int column)>;
// A bound parameter's text; nothing binds null.
using SqlValue = std::optional<std::string>;
// The n-th (1-based) parameter's placeholder: "?1" or "$1".
using Placeholder = std::function<std::string(int)>;

namespace sql {

enum class Dialect { kSqlite, kPostgres };

// The record tables as every store has had them: records, positions, sync_marks.
std::string RecordTables(Dialect dialect);
// The run history and the line locks (collect/run_history.h).
std::string RunTables(Dialect dialect);

// The stored record columns, in the order of every SELECT and INSERT below, comma-separated.
std::string RecordColumns();
int RecordColumnCount();

// The record's values in column order; a missing charger byte is null.
std::vector<SqlValue> ValuesOf(const StoredRecord& r);
// A record from one row of RecordColumns().
StoredRecord RecordFromRow(const Row& row);

// INSERT of one record that stores nothing when its key is stored already.
std::string InsertRecord(const Placeholder& placeholder);
// The four parameters of the next two: line, machine, position, key.
std::string UpsertPosition(const Placeholder& placeholder);
// Moves a stored record to the position it was read at: a record an earlier release
// stored under another position is put right.
std::string RepositionRecord(const Placeholder& placeholder);
// Parameters: line, machine.
std::string SelectPositions(const Placeholder& placeholder);  // position, record_key
std::string DeletePositions(const Placeholder& placeholder);

// SELECT of the filter's records in stored order, with its parameters.
struct Query {
  std::string text;
  std::vector<std::string> params;
};
// The filter alone: " WHERE ..." (or "" when it lets everything through), its
// placeholders numbered from 1.
Query FilterWhere(const RecordFilter& filter, const Placeholder& placeholder);
Query SelectRecords(const RecordFilter& filter, const Placeholder& placeholder);

}  // namespace sql
}  // namespace rivo::collect
