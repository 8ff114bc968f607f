// The SQL both stores share: the columns, the statements, the export filter. Only
// the table definitions differ, by the two databases' column types.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "collect/store.h"

namespace rivo::collect::sql {

enum class Dialect { kSqlite, kPostgres };

// The tables and indexes, made when missing.
std::string Schema(Dialect dialect);

// Columns of a record in the order of every SELECT and INSERT below.
inline constexpr int kRecordColumnCount = 15;
// Their names in that order, comma-separated, for a SELECT of whole records.
std::string RecordColumns();

// The record's values as text, in column order; a missing charger byte is null (nullptr).
struct RecordValues {
  std::vector<std::string> text;
  std::vector<bool> null;
};
RecordValues ValuesOf(const StoredRecord& r);

// A record from one row of text values in column order (nullptr for null).
StoredRecord RecordFromRow(const std::function<const char*(int column)>& value);

// INSERT of one record that stores nothing when its key is stored already; the
// placeholders are made by `placeholder(1..n)`.
std::string InsertRecord(const std::function<std::string(int)>& placeholder);
std::string UpsertPosition(const std::function<std::string(int)>& placeholder);  // line, machine, position, key
// Moves a stored record to the position it was read at (the same four parameters):
// a record an earlier release stored under another position is put right.
std::string RepositionRecord(const std::function<std::string(int)>& placeholder);

// SELECT of the filter's records in stored order, with its parameters.
struct Query {
  std::string text;
  std::vector<std::string> params;
};
// The filter alone: " WHERE ..." (or "" when it lets everything through), its
// placeholders numbered from 1.
Query FilterWhere(const RecordFilter& filter, const std::function<std::string(int)>& placeholder);
Query SelectRecords(const RecordFilter& filter, const std::function<std::string(int)>& placeholder);

}  // namespace rivo::collect::sql
