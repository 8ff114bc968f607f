/*
 * Builds the store's SQL text for SQLite and PostgreSQL from the record field table and the
 * placeholder function the caller passes in. The column list, the column count, the insert values
 * and the row decoding all walk RecordTable in the same order and skip unstored fields. So the
 * i-th column of a SELECT, the (i+1)-th placeholder of the insert and the i-th value of ValuesOf
 * name the same field. Filters become a Query: WHERE text plus its parameters, numbered in the
 * order they are added.
 */
#include "collect/store_sql.h"

#include "collect/record_table.h"

namespace rivo::collect::sql {
namespace {

// With first 1, count 3 and "?n" placeholders: "?1, ?2, ?3"; a count of 0 gives an empty string.
std::string Placeholders(int first, int count, const Placeholder& placeholder) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? ", " : "") + placeholder(first + i);
  return out;
}

// An auto-numbered key column.
const char* Serial(Dialect dialect) {
  // In SQLite an INTEGER PRIMARY KEY column is the rowid, numbered automatically; BIGSERIAL does
  // the same in PostgreSQL.
  return dialect == Dialect::kSqlite ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY";
}
// A whole number of any size.
const char* Big(Dialect dialect) { return dialect == Dialect::kSqlite ? "INTEGER" : "BIGINT"; }

}  // namespace

std::string RecordColumns() {
  std::string out;
  for (const RecordField& f : RecordTable()) {
    if (f.Stored()) out += (out.empty() ? "" : ", ") + std::string(f.name);
  }
  return out;
}

int RecordColumnCount() {
  int n = 0;
  // Stored() adds 1 or 0, so the count matches RecordColumns entry for entry.
  for (const RecordField& f : RecordTable()) n += f.Stored();
  return n;
}

std::string RecordTables(Dialect dialect) {
  const bool sqlite = dialect == Dialect::kSqlite;
  // seq numbers the records in the order they were stored, the order of every export.
  std::string records = std::string("CREATE TABLE IF NOT EXISTS records (\n  seq ") + Serial(dialect);
  for (const RecordField& f : RecordTable()) {
    if (f.Stored()) records += ",\n  " + std::string(f.name) + " " + (sqlite ? f.sqlite_type : f.postgres_type);
  }
  // This UNIQUE constraint is what InsertRecord's ON CONFLICT target names; both databases refuse
  // that insert without a matching constraint.
  records += ",\n  UNIQUE (line, machine, record_key)\n);\n";
  // Every table and index is made with IF NOT EXISTS, so running this again over a store that has
  // them changes nothing.
  return records +
         "CREATE INDEX IF NOT EXISTS records_card ON records (card);\n"
         "CREATE INDEX IF NOT EXISTS records_recorded_at ON records (recorded_at);\n"
         "CREATE TABLE IF NOT EXISTS positions (\n"
         "  line TEXT NOT NULL,\n"
         "  machine INTEGER NOT NULL,\n"
         "  position INTEGER NOT NULL,\n"
         "  record_key TEXT NOT NULL,\n"
         "  PRIMARY KEY (line, machine, position)\n"
         ");\n"
         "CREATE TABLE IF NOT EXISTS sync_marks (\n"
         "  name TEXT PRIMARY KEY,\n"
         "  at TEXT NOT NULL\n"
         ");\n";
}

std::string RunTables(Dialect dialect) {
  const std::string big = Big(dialect);
  // beat: seconds since 1970 (UTC) when the pass last said it was alive.
  return std::string("CREATE TABLE IF NOT EXISTS runs (\n  id ") + Serial(dialect) +
         ",\n"
         "  host TEXT NOT NULL,\n"
         "  pid " +
         big +
         " NOT NULL,\n"
         "  site TEXT NOT NULL,\n"
         "  started_at TEXT NOT NULL,\n"
         "  ended_at TEXT,\n"
         "  outcome TEXT,\n"
         "  records " +
         big +
         " NOT NULL DEFAULT 0,\n"
         "  beat " +
         big +
         " NOT NULL\n"
         ");\n"
         "CREATE TABLE IF NOT EXISTS run_lines (\n"
         "  run_id " +
         big +
         " NOT NULL REFERENCES runs (id),\n"
         "  line TEXT NOT NULL,\n"
         "  complete SMALLINT NOT NULL,\n"
         "  error TEXT NOT NULL,\n"
         "  PRIMARY KEY (run_id, line)\n"
         ");\n"
         "CREATE INDEX IF NOT EXISTS run_lines_line ON run_lines (line, run_id);\n"
         "CREATE TABLE IF NOT EXISTS run_machines (\n"
         "  run_id " +
         big +
         " NOT NULL REFERENCES runs (id),\n"
         "  line TEXT NOT NULL,\n"
         "  machine INTEGER NOT NULL,\n"
         "  layout TEXT NOT NULL,\n"
         "  record_count INTEGER,\n"
         "  records_read INTEGER NOT NULL,\n"
         "  already_stored INTEGER NOT NULL,\n"
         "  missing TEXT NOT NULL,\n"
         "  invalid_dates INTEGER NOT NULL,\n"
         "  refused_reads INTEGER NOT NULL,\n"
         "  cleared TEXT NOT NULL,\n"
         "  arrived_during_clear INTEGER NOT NULL,\n"
         "  error TEXT NOT NULL,\n"
         "  PRIMARY KEY (run_id, line, machine)\n"
         ");\n"
         "CREATE TABLE IF NOT EXISTS line_locks (\n"
         "  line TEXT PRIMARY KEY,\n"
         "  run_id " +
         big +
         " NOT NULL,\n"
         "  host TEXT NOT NULL,\n"
         "  pid " +
         big +
         " NOT NULL,\n"
         "  since TEXT NOT NULL\n"
         ");\n";
}

// Values come in RecordColumns order; a field with no value is bound as NULL by the connection.
std::vector<SqlValue> ValuesOf(const StoredRecord& r) {
  std::vector<SqlValue> values;
  for (const RecordField& f : RecordTable()) {
    if (f.Stored()) values.push_back(f.text_of(r));
  }
  return values;
}

StoredRecord RecordFromRow(const Row& row) {
  StoredRecord r;
  int column = 0;
  for (const RecordField& f : RecordTable()) {
    if (!f.Stored()) continue;
    // A stored field without read_into still takes its column, so the counter stays in step with
    // RecordColumns.
    if (f.read_into) f.read_into(r, row(column));
    ++column;
  }
  return r;
}

std::string InsertRecord(const Placeholder& placeholder) {
  // DO NOTHING keeps the stored row, so the changes count is 0 for a record stored before.
  return "INSERT INTO records (" + RecordColumns() + ") VALUES (" + Placeholders(1, RecordColumnCount(), placeholder) +
         ") ON CONFLICT (line, machine, record_key) DO NOTHING";
}

std::string UpsertPosition(const Placeholder& placeholder) {
  // `excluded` is the row that was refused, so a position read again takes the newest record's
  // key.
  return "INSERT INTO positions (line, machine, position, record_key) VALUES (" + Placeholders(1, 4, placeholder) +
         ") ON CONFLICT (line, machine, position) DO UPDATE SET record_key = excluded.record_key";
}

std::string RepositionRecord(const Placeholder& placeholder) {
  // Numbered like UpsertPosition (line, machine, position, key), so Commit binds both the same
  // way; the `position <>` test leaves a record already at this position unchanged, with no change
  // counted.
  return "UPDATE records SET position = " + placeholder(3) + " WHERE line = " + placeholder(1) +
         " AND machine = " + placeholder(2) + " AND record_key = " + placeholder(4) + " AND position <> " +
         placeholder(3);
}

std::string SelectPositions(const Placeholder& placeholder) {
  return "SELECT position, record_key FROM positions WHERE line = " + placeholder(1) +
         " AND machine = " + placeholder(2);
}

std::string DeletePositions(const Placeholder& placeholder) {
  return "DELETE FROM positions WHERE line = " + placeholder(1) + " AND machine = " + placeholder(2);
}

Query FilterWhere(const RecordFilter& filter, const Placeholder& placeholder) {
  Query q;
  auto add = [&](const std::string& condition, std::string param) {
    q.params.push_back(std::move(param));
    // Each placeholder is numbered after its parameter is pushed: a filter on line "A" and machine
    // 3 gives " WHERE line = ?1 AND machine = ?2" with params "A", "3".
    q.text += (q.text.empty() ? " WHERE " : " AND ") + condition + placeholder(static_cast<int>(q.params.size()));
  };
  if (filter.line) add("line = ", *filter.line);
  if (filter.machine) add("machine = ", std::to_string(*filter.machine));
  if (filter.card) add("card = ", std::to_string(*filter.card));
  // A date range speaks of real dates: a record whose date could not be read is outside it.
  if (filter.from) add("date_valid = 1 AND recorded_at >= ", *filter.from);
  if (filter.to) {
    const std::string& to = *filter.to;
    // A bare `to` date is widened to its last second: "2024-05-01" becomes "2024-05-01 23:59:59".
    add("date_valid = 1 AND recorded_at <= ", to.size() == 10 ? to + " 23:59:59" : to);
  }
  return q;
}

Query SelectRecords(const RecordFilter& filter, const Placeholder& placeholder) {
  Query q = FilterWhere(filter, placeholder);
  // The WHERE text sits between FROM and ORDER BY; callers that append " LIMIT 0" get the columns
  // checked without reading a row.
  q.text = "SELECT " + RecordColumns() + " FROM records" + q.text + " ORDER BY seq";
  return q;
}

}  // namespace rivo::collect::sql
