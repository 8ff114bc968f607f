// Every field of a stored record, written down once: its name (the column's and the
// export's), its types in the two databases, how it is written as text and read back,
// and how the export shows it. The stores' SQL, the schema and its migrations, the
// rows read back and the CSV and JSON export all walk this table; nothing else names
// a record's fields one by one.
//
// The table is in export order. Two entries are one-sided: `record_key` is stored
// (the natural key) but not exported, `amount` is exported ("12.34") but not stored
// (the store keeps `amount_hundredths`).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "collect/store.h"

namespace rivo::collect {

// How a JSON export shows a field's text: as a string, a number, or true/false ("1"/"0").
enum class FieldKind { kText, kNumber, kFlag };

struct RecordField {
  const char* name;
  const char* sqlite_type;    // nullptr: not a column
  const char* postgres_type;  // nullptr: not a column
  bool in_csv;
  bool in_json;
  FieldKind kind;
  // The field as text; nothing for a null.
  std::optional<std::string> (*text_of)(const StoredRecord&);
  // Sets the field from a column's text (nullptr for a null); nullptr when the field
  // is derived from others and not read back.
  void (*read_into)(StoredRecord&, const char* text);

  bool Stored() const { return sqlite_type != nullptr; }
};

std::span<const RecordField> RecordTable();

}  // namespace rivo::collect
