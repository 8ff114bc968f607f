/*
 * Writes stored records as CSV or JSON lines, with the columns and their order taken from
 * RecordTable's in_csv and in_json flags. ExportRecords builds rows into one string buffer and
 * writes it out once it reaches kFlushAt, so memory stays bounded no matter how many records there
 * are. ExportLine formats a single record with the same row writers.
 */
#include "collect/record_export.h"

#include <cstdlib>

#include "collect/json_text.h"
#include "collect/record_table.h"

namespace rivo::collect {
namespace {

// The buffer is written to the stream each time it reaches 64 KiB.
constexpr std::size_t kFlushAt = 1 << 16;

// A field containing a comma, a quote, CR or LF is wrapped in quotes with its inner quotes
// doubled: ab"c becomes "ab""c".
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
  bool first = true;
  for (const RecordField& f : RecordTable()) {
    if (!f.in_csv) continue;
    if (!first) out += ',';
    first = false;
    // A field with no value is written as an empty CSV field.
    CsvField(out, f.text_of(r).value_or(""));
  }
  out += '\n';
}

std::string CsvHeader() {
  std::string out;
  for (const RecordField& f : RecordTable()) {
    if (f.in_csv) out += (out.empty() ? "" : ",") + std::string(f.name);
  }
  return out + '\n';
}

Json JsonValue(const std::optional<std::string>& text, FieldKind kind) {
  // A missing value becomes JSON null. A number is parsed as a base-10 integer, and a flag is true
  // only for the text "1".
  if (!text) return nullptr;
  switch (kind) {
    case FieldKind::kNumber: return std::strtoll(text->c_str(), nullptr, 10);
    case FieldKind::kFlag: return *text == "1";
    case FieldKind::kText: break;
  }
  return *text;
}

void JsonRow(std::string& out, const StoredRecord& r) {
  Json j;
  for (const RecordField& f : RecordTable()) {
    if (f.in_json) j[f.name] = JsonValue(f.text_of(r), f.kind);
  }
  out += JsonText(j);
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
  // Both row writers end with '\n', which is removed here.
  line.pop_back();
  return line;
}

int64_t ExportRecords(RecordSource& store, const RecordFilter& filter, ExportFormat format, std::ostream& out) {
  std::string buffer;
  // The extra reserve leaves room for the row that pushes the buffer past the threshold.
  buffer.reserve(kFlushAt + 4096);
  if (format == ExportFormat::kCsv) {
    buffer = CsvHeader();
  }
  int64_t count = 0;
  store.Each(filter, [&](const StoredRecord& r) {
    format == ExportFormat::kCsv ? CsvRow(buffer, r) : JsonRow(buffer, r);
    ++count;
    if (buffer.size() >= kFlushAt) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
    // Returning false ends the walk as soon as the stream has failed.
    return static_cast<bool>(out);
  });
  // The remainder is written out; count is the number of records added to the buffer, even if a
  // write failed.
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  out.flush();
  return count;
}

}  // namespace rivo::collect
