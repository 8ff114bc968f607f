#include "collect/record_export.h"

#include <nlohmann/json.hpp>

#include "collect/record_fields.h"

namespace rivo::collect {
namespace {

constexpr std::size_t kFlushAt = 1 << 16;

void CsvField(std::string& out, const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void CsvRow(std::string& out, const StoredRecord& r) {
  const RecordFields& f = r.fields;
  CsvField(out, r.line);
  out += ',';
  out += std::to_string(r.machine);
  out += ',';
  out += std::to_string(r.position);
  out += ',';
  out += LayoutName(r.layout);
  out += ',';
  CsvField(out, f.date_time);
  out += f.date_valid ? ",1," : ",0,";
  out += std::to_string(f.card);
  out += ',';
  out += AmountText(f.amount);
  out += ',';
  if (f.charger) out += std::to_string(*f.charger);
  out += ',';
  out += std::to_string(f.record_byte);
  out += ',';
  out += std::to_string(f.leading);
  out += ',';
  CsvField(out, r.text);
  out += ',';
  CsvField(out, r.collected_at);
  out += ',';
  CsvField(out, r.collector);
  out += '\n';
}

void JsonRow(std::string& out, const StoredRecord& r) {
  const RecordFields& f = r.fields;
  nlohmann::ordered_json j;
  j["line"] = r.line;
  j["machine"] = r.machine;
  j["position"] = r.position;
  j["layout"] = LayoutName(r.layout);
  j["recorded_at"] = f.date_time;
  j["date_valid"] = f.date_valid;
  j["card"] = f.card;
  j["amount"] = AmountText(f.amount);
  j["amount_hundredths"] = f.amount;
  j["charger_byte"] = f.charger ? nlohmann::ordered_json(*f.charger) : nlohmann::ordered_json(nullptr);
  j["record_byte"] = f.record_byte;
  j["leading_number"] = f.leading;
  j["record_text"] = r.text;
  j["collected_at"] = r.collected_at;
  j["collector"] = r.collector;
  out += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  out += '\n';
}

}  // namespace

std::optional<ExportFormat> ParseExportFormat(const std::string& name) {
  if (name == "csv") return ExportFormat::kCsv;
  if (name == "jsonl" || name == "json") return ExportFormat::kJsonLines;
  return std::nullopt;
}

std::string ExportLine(const StoredRecord& record, ExportFormat format) {
  std::string line;
  format == ExportFormat::kCsv ? CsvRow(line, record) : JsonRow(line, record);
  line.pop_back();
  return line;
}

int64_t ExportRecords(RecordSource& store, const RecordFilter& filter, ExportFormat format, std::ostream& out) {
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  if (format == ExportFormat::kCsv) {
    buffer =
        "line,machine,position,layout,recorded_at,date_valid,card,amount,charger_byte,record_byte,"
        "leading_number,record_text,collected_at,collector\n";
  }
  int64_t count = 0;
  store.Each(filter, [&](const StoredRecord& r) {
    format == ExportFormat::kCsv ? CsvRow(buffer, r) : JsonRow(buffer, r);
    ++count;
    if (buffer.size() >= kFlushAt) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
    return static_cast<bool>(out);
  });
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.flush();
  return count;
}

}  // namespace rivo::collect
