#include "collect/store_sql.h"

#include <cstdlib>

namespace rivo::collect::sql {
namespace {

std::string Placeholders(int first, int count, const std::function<std::string(int)>& placeholder) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? ", " : "") + placeholder(first + i);
  return out;
}

int64_t ToInt(const char* s) { return s ? std::strtoll(s, nullptr, 10) : 0; }

}  // namespace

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
  auto text = [&](int i) { const char* s = value(i); return std::string(s ? s : ""); };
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
  return std::string("INSERT INTO records (") + kRecordColumns + ") VALUES (" +
         Placeholders(1, kRecordColumnCount, placeholder) + ") ON CONFLICT (line, machine, record_key) DO NOTHING";
}

std::string UpsertPosition(const std::function<std::string(int)>& placeholder) {
  return "INSERT INTO positions (line, machine, position, record_key) VALUES (" + Placeholders(1, 4, placeholder) +
         ") ON CONFLICT (line, machine, position) DO UPDATE SET record_key = excluded.record_key";
}

Query SelectRecords(const RecordFilter& filter, const std::function<std::string(int)>& placeholder) {
  Query q;
  std::string where;
  auto add = [&](const std::string& condition, std::string param) {
    q.params.push_back(std::move(param));
    where += (where.empty() ? " WHERE " : " AND ") + condition + placeholder(static_cast<int>(q.params.size()));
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
  q.text = std::string("SELECT ") + kRecordColumns + " FROM records" + where + " ORDER BY seq";
  return q;
}

}  // namespace rivo::collect::sql
