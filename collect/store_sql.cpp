#include "collect/store_sql.h"

#include <cstdlib>

namespace rivo::collect::sql {
namespace {

// A record's columns: name, then the type in SQLite and in PostgreSQL.
struct Column {
  const char* name;
  const char* sqlite;
  const char* postgres;
};

constexpr Column kColumns[kRecordColumnCount] = {
    {"line", "TEXT NOT NULL", "TEXT NOT NULL"},
    {"machine", "INTEGER NOT NULL", "INTEGER NOT NULL"},
    {"position", "INTEGER NOT NULL", "INTEGER NOT NULL"},
    {"layout", "TEXT NOT NULL", "TEXT NOT NULL"},
    {"record_text", "TEXT NOT NULL", "TEXT NOT NULL"},
    {"record_key", "TEXT NOT NULL", "TEXT NOT NULL"},
    {"leading_number", "INTEGER NOT NULL", "INTEGER NOT NULL"},
    {"recorded_at", "TEXT NOT NULL", "TEXT NOT NULL"},
    {"date_valid", "INTEGER NOT NULL", "SMALLINT NOT NULL"},
    {"card", "INTEGER NOT NULL", "BIGINT NOT NULL"},
    {"amount_hundredths", "INTEGER NOT NULL", "BIGINT NOT NULL"},
    {"charger_byte", "INTEGER", "SMALLINT"},
    {"record_byte", "INTEGER NOT NULL", "SMALLINT NOT NULL"},
    {"collected_at", "TEXT NOT NULL", "TEXT NOT NULL"},
    {"collector", "TEXT NOT NULL", "TEXT NOT NULL"},
};

std::string Placeholders(int first, int count, const std::function<std::string(int)>& placeholder) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? ", " : "") + placeholder(first + i);
  return out;
}

int64_t ToInt(const char* s) { return s ? std::strtoll(s, nullptr, 10) : 0; }

}  // namespace

std::string RecordColumns() {
  std::string out;
  for (const Column& c : kColumns) out += (out.empty() ? "" : ", ") + std::string(c.name);
  return out;
}

std::string Schema(Dialect dialect) {
  const bool sqlite = dialect == Dialect::kSqlite;
  // seq numbers the records in the order they were stored, the order of every export.
  std::string records = std::string("CREATE TABLE IF NOT EXISTS records (\n  seq ") +
                        (sqlite ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY");
  for (const Column& c : kColumns) records += ",\n  " + std::string(c.name) + " " + (sqlite ? c.sqlite : c.postgres);
  records += ",\n  UNIQUE (line, machine, record_key)\n);\n";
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

RecordValues ValuesOf(const StoredRecord& r) {
  const RecordFields& f = r.fields;
  RecordValues v;
  v.text = {r.line,
            std::to_string(r.machine),
            std::to_string(r.position),
            LayoutName(r.layout),
            r.text,
            RecordKey(r.text),
            std::to_string(f.leading),
            f.date_time,
            f.date_valid ? "1" : "0",
            std::to_string(f.card),
            std::to_string(f.amount),
            f.charger ? std::to_string(*f.charger) : "",
            std::to_string(f.record_byte),
            r.collected_at,
            r.collector};
  v.null.assign(v.text.size(), false);
  v.null[11] = !f.charger.has_value();
  return v;
}

StoredRecord RecordFromRow(const std::function<const char*(int)>& value) {
  auto text = [&](int i) {
    const char* s = value(i);
    return std::string(s ? s : "");
  };
  StoredRecord r;
  r.line = text(0);
  r.machine = static_cast<int>(ToInt(value(1)));
  r.position = static_cast<int>(ToInt(value(2)));
  r.layout = text(3) == "charger" ? Layout::kCharger : Layout::kStandard;
  r.text = text(4);
  r.fields.leading = ToInt(value(6));
  r.fields.date_time = text(7);
  const std::string valid = text(8);
  r.fields.date_valid = valid == "1" || valid == "t" || valid == "true";
  r.fields.card = ToInt(value(9));
  r.fields.amount = ToInt(value(10));
  if (value(11) != nullptr) r.fields.charger = static_cast<int>(ToInt(value(11)));
  r.fields.record_byte = static_cast<int>(ToInt(value(12)));
  r.collected_at = text(13);
  r.collector = text(14);
  return r;
}

std::string InsertRecord(const std::function<std::string(int)>& placeholder) {
  return "INSERT INTO records (" + RecordColumns() + ") VALUES (" + Placeholders(1, kRecordColumnCount, placeholder) +
         ") ON CONFLICT (line, machine, record_key) DO NOTHING";
}

std::string UpsertPosition(const std::function<std::string(int)>& placeholder) {
  return "INSERT INTO positions (line, machine, position, record_key) VALUES (" + Placeholders(1, 4, placeholder) +
         ") ON CONFLICT (line, machine, position) DO UPDATE SET record_key = excluded.record_key";
}

std::string RepositionRecord(const std::function<std::string(int)>& placeholder) {
  return "UPDATE records SET position = " + placeholder(3) + " WHERE line = " + placeholder(1) +
         " AND machine = " + placeholder(2) + " AND record_key = " + placeholder(4) + " AND position <> " +
         placeholder(3);
}

Query FilterWhere(const RecordFilter& filter, const std::function<std::string(int)>& placeholder) {
  Query q;
  auto add = [&](const std::string& condition, std::string param) {
    q.params.push_back(std::move(param));
    q.text += (q.text.empty() ? " WHERE " : " AND ") + condition + placeholder(static_cast<int>(q.params.size()));
  };
  if (filter.line) add("line = ", *filter.line);
  if (filter.machine) add("machine = ", std::to_string(*filter.machine));
  if (filter.card) add("card = ", std::to_string(*filter.card));
  // A date range speaks of real dates: a record whose date could not be read is outside it.
  if (filter.from) add("date_valid = 1 AND recorded_at >= ", *filter.from);
  if (filter.to) {
    const std::string& to = *filter.to;
    add("date_valid = 1 AND recorded_at <= ", to.size() == 10 ? to + " 23:59:59" : to);
  }
  return q;
}

Query SelectRecords(const RecordFilter& filter, const std::function<std::string(int)>& placeholder) {
  Query q = FilterWhere(filter, placeholder);
  q.text = "SELECT " + RecordColumns() + " FROM records" + q.text + " ORDER BY seq";
  return q;
}

}  // namespace rivo::collect::sql
