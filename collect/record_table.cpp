/*
 * Holds the one table of stored-record fields and hands it out through RecordTable. Each entry
 * pairs a name and the column types for the SQLite and PostgreSQL stores with CSV and JSON flags
 * and a FieldKind. Each also has two plain function pointers: one writes the field of a
 * StoredRecord as text, the other reads a column's text back into it. The entries use captureless
 * lambdas, which convert to those pointers. A caller walks the span to build SQL, read rows or
 * export, so the table's order is the one every caller sees.
 */
#include "collect/record_table.h"

#include <cstdlib>

namespace rivo::collect {
namespace {

using Text = std::optional<std::string>;

// A null column reads as 0. strtoll stops at the first non-digit, so text that is not a number
// also gives 0, and "12x" gives 12.
int64_t Number(const char* s) { return s ? std::strtoll(s, nullptr, 10) : 0; }
// A null column reads as the empty string.
std::string String(const char* s) { return s ? s : ""; }

// Named flags let each entry's two booleans read as words; amount_hundredths uses kNotInCsv so a
// CSV shows only the "12.34" form of the amount.
constexpr bool kCsv = true, kJson = true, kNotInCsv = false, kNotInJson = false;

// Entries are positional aggregates, so values must follow RecordField's member order. A field
// derived from others takes nullptr for read_into, as record_key does. A field with no column
// takes nullptr for both types, as amount does, since Stored() checks only the SQLite type. A
// reader that depends on another field would need that field set first, but the readers here each
// set only their own member.
const RecordField kTable[] = {
    {"line", "TEXT NOT NULL", "TEXT NOT NULL", kCsv, kJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return r.line; }, [](StoredRecord& r, const char* s) { r.line = String(s); }},
    {"machine", "INTEGER NOT NULL", "INTEGER NOT NULL", kCsv, kJson, FieldKind::kNumber,
     [](const StoredRecord& r) -> Text { return std::to_string(r.machine); },
     [](StoredRecord& r, const char* s) { r.machine = static_cast<int>(Number(s)); }},
    {"position", "INTEGER NOT NULL", "INTEGER NOT NULL", kCsv, kJson, FieldKind::kNumber,
     [](const StoredRecord& r) -> Text { return std::to_string(r.position); },
     [](StoredRecord& r, const char* s) { r.position = static_cast<int>(Number(s)); }},
    {"layout", "TEXT NOT NULL", "TEXT NOT NULL", kCsv, kJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return LayoutName(r.layout); },
     [](StoredRecord& r, const char* s) { r.layout = String(s) == "charger" ? Layout::kCharger : Layout::kStandard; }},
    {"recorded_at", "TEXT NOT NULL", "TEXT NOT NULL", kCsv, kJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return r.fields.date_time; },
     [](StoredRecord& r, const char* s) { r.fields.date_time = String(s); }},
    {"date_valid", "INTEGER NOT NULL", "SMALLINT NOT NULL", kCsv, kJson, FieldKind::kFlag,
     [](const StoredRecord& r) -> Text { return r.fields.date_valid ? "1" : "0"; },
     [](StoredRecord& r, const char* s) {
       // Null, like any text other than "1", "t" or "true", reads as false.
       const std::string v = String(s);
       // text_of writes "1" or "0", and FieldKind::kFlag turns those into true or false in JSON.
       r.fields.date_valid = v == "1" || v == "t" || v == "true";
     }},
    {"card", "INTEGER NOT NULL", "BIGINT NOT NULL", kCsv, kJson, FieldKind::kNumber,
     [](const StoredRecord& r) -> Text { return std::to_string(r.fields.card); },
     [](StoredRecord& r, const char* s) { r.fields.card = Number(s); }},
    {"amount", nullptr, nullptr, kCsv, kJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return AmountText(r.fields.amount); }, nullptr},
    {"amount_hundredths", "INTEGER NOT NULL", "BIGINT NOT NULL", kNotInCsv, kJson, FieldKind::kNumber,
     [](const StoredRecord& r) -> Text { return std::to_string(r.fields.amount); },
     [](StoredRecord& r, const char* s) { r.fields.amount = Number(s); }},
    {"charger_byte", "INTEGER", "SMALLINT", kCsv, kJson, FieldKind::kNumber,
     [](const StoredRecord& r) -> Text {
       // A standard-layout record has no charger byte, so its text is nothing, stored as a null;
       // this is why the column types leave out NOT NULL.
       return r.fields.charger ? Text(std::to_string(*r.fields.charger)) : std::nullopt;
     },
     [](StoredRecord& r, const char* s) {
       // A null column gives an empty optional. Other text goes through Number, so "7" gives 7 and
       // "" gives 0.
       r.fields.charger = s ? std::optional<int>(static_cast<int>(Number(s))) : std::nullopt;
     }},
    {"record_byte", "INTEGER NOT NULL", "SMALLINT NOT NULL", kCsv, kJson, FieldKind::kNumber,
     [](const StoredRecord& r) -> Text { return std::to_string(r.fields.record_byte); },
     [](StoredRecord& r, const char* s) { r.fields.record_byte = static_cast<int>(Number(s)); }},
    {"leading_number", "INTEGER NOT NULL", "INTEGER NOT NULL", kCsv, kJson, FieldKind::kNumber,
     [](const StoredRecord& r) -> Text { return std::to_string(r.fields.leading); },
     [](StoredRecord& r, const char* s) { r.fields.leading = Number(s); }},
    {"record_text", "TEXT NOT NULL", "TEXT NOT NULL", kCsv, kJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return r.text; }, [](StoredRecord& r, const char* s) { r.text = String(s); }},
    {"record_key", "TEXT NOT NULL", "TEXT NOT NULL", kNotInCsv, kNotInJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return RecordKey(r.text); }, nullptr},
    {"collected_at", "TEXT NOT NULL", "TEXT NOT NULL", kCsv, kJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return r.collected_at; },
     [](StoredRecord& r, const char* s) { r.collected_at = String(s); }},
    {"collector", "TEXT NOT NULL", "TEXT NOT NULL", kCsv, kJson, FieldKind::kText,
     [](const StoredRecord& r) -> Text { return r.collector; },
     [](StoredRecord& r, const char* s) { r.collector = String(s); }},
};

}  // namespace

// kTable has static storage, so the span stays valid for the whole program; the array converts to
// a span directly.
std::span<const RecordField> RecordTable() { return kTable; }

}  // namespace rivo::collect
