#include "collect/store_schema.h"

#include <algorithm>
#include <set>

namespace rivo::collect::schema {
namespace {

using sql::Dialect;

// The steps from each version to the next, in order: a step's SQL is the version's
// as it was released and never changes afterwards. A new store is made with the
// current tables at once (the record columns from the field table, every step's
// tables), so a step that adds a record column adds it from the field table too.
struct Step {
  int to;
  std::string (*sql)(Dialect);
};
const Step kSteps[] = {
    {1, sql::RunTables},
};

// The tables of a store made before versions were kept.
const std::set<std::string> kUnversionedTables = {"records", "positions", "sync_marks"};

struct Identity {
  int application_id = 0;      // SQLite
  std::optional<int> version;  // nothing: unmarked
  std::set<std::string> tables;
};

int Number(const std::optional<std::string>& text) { return text ? std::atoi(text->c_str()) : 0; }

Identity Read(SqlConnection& c) {
  Identity id;
  const bool sqlite = c.Dialect() == Dialect::kSqlite;
  const std::string tables = sqlite ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                                    : "SELECT table_name FROM information_schema.tables "
                                      "WHERE table_schema = current_schema()";
  c.Rows(tables, {}, [&](const Row& row) {
    id.tables.insert(row(0) ? row(0) : "");
    return true;
  });
  if (sqlite) {
    id.application_id = Number(FirstValue(c, "PRAGMA application_id"));
    if (id.application_id == kApplicationId) id.version = Number(FirstValue(c, "PRAGMA user_version"));
  } else if (id.tables.count("rivo_schema")) {
    id.version = Number(FirstValue(c, "SELECT max(version) FROM rivo_schema"));
  }
  return id;
}

// The version to migrate from; nothing for an empty database. Throws when the store
// may not be used.
std::optional<int> UsableVersion(SqlConnection& c, const Identity& id) {
  const std::string where = c.Shown();
  if (id.application_id != 0 && id.application_id != kApplicationId) {
    throw StoreError(where + " is not a rivo store: it is marked as another program's database");
  }
  if (id.version) {
    if (*id.version > kVersion) {
      throw StoreError(where + " was made by a newer rivo (schema version " + std::to_string(*id.version) +
                       "; this one knows versions up to " + std::to_string(kVersion) + "): it is left as it is");
    }
    return id.version;
  }
  if (id.tables.empty()) return std::nullopt;
  const bool ours =
      id.tables.count("records") && id.tables.count("positions") &&
      (c.Dialect() == Dialect::kPostgres || std::all_of(id.tables.begin(), id.tables.end(), [](const std::string& t) {
         return kUnversionedTables.count(t) > 0;
       }));
  if (!ours) {
    std::string names;
    for (const std::string& t : id.tables) names += (names.empty() ? "" : ", ") + t;
    throw StoreError(where + " is not a rivo store: it holds other tables (" + names + ")");
  }
  // The record columns a store of version 0 has.
  try {
    c.Rows(sql::SelectRecords({}, [&](int n) { return c.Placeholder(n); }).text + " LIMIT 0", {},
           [](const Row&) { return true; });
  } catch (const StoreError& e) {
    throw StoreError(where + " is not a rivo store (" + e.what() + ")");
  }
  return 0;
}

void MarkVersion(SqlConnection& c) {
  if (c.Dialect() == Dialect::kSqlite) {
    c.Script("PRAGMA application_id = " + std::to_string(kApplicationId) +
             "; PRAGMA user_version = " + std::to_string(kVersion));
    return;
  }
  c.Script(
      "CREATE TABLE IF NOT EXISTS rivo_schema (version INTEGER NOT NULL); DELETE FROM rivo_schema; "
      "INSERT INTO rivo_schema (version) VALUES (" +
      std::to_string(kVersion) + ")");
}

}  // namespace

void Prepare(SqlConnection& c) {
  // Looked at before anything is changed: a store that is refused stays as it was.
  const std::optional<int> seen = UsableVersion(c, Read(c));
  if (c.Dialect() == Dialect::kSqlite) c.Script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
  if (seen == kVersion) return;
  Transaction t(c);
  // Two collectors starting together make or migrate the tables one after the other.
  if (c.Dialect() == Dialect::kPostgres) c.Script("SELECT pg_advisory_xact_lock(7462019)");
  // Read again under the lock: another collector may have got there first.
  const std::optional<int> from = UsableVersion(c, Read(c));
  if (from == kVersion) return;
  if (!from) {
    c.Script(sql::RecordTables(c.Dialect()));
    for (const Step& step : kSteps) c.Script(step.sql(c.Dialect()));
  } else {
    for (const Step& step : kSteps) {
      if (step.to > *from) c.Script(step.sql(c.Dialect()));
    }
  }
  MarkVersion(c);
  t.Commit();
}

int CheckReadable(SqlConnection& c) {
  const Identity id = Read(c);
  const std::optional<int> version = UsableVersion(c, id);
  if (!version) throw StoreError(c.Shown() + " is not a record store: it is empty");
  return *version;
}

}  // namespace rivo::collect::schema
