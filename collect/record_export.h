// `rivo records`: stored records out as CSV or JSON lines, streamed one record at a
// time so that a million of them take no more memory than one.
//
//   CSV (a header line, then one line per record; fields with a comma, a quote or a
//   line break are quoted):
//     line,machine,position,layout,recorded_at,date_valid,card,amount,charger_byte,
//     record_byte,leading_number,record_text,collected_at,collector
//   JSON lines: one object per line with the same names, plus amount_hundredths
//   (the amount as a whole number of hundredths); amount is text ("12.34") in both.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "collect/store.h"

namespace rivo::collect {

enum class ExportFormat { kCsv, kJsonLines };

std::optional<ExportFormat> ParseExportFormat(const std::string& name);

// One record as a line of that format, without its line break (and for CSV without
// the header).
std::string ExportLine(const StoredRecord& record, ExportFormat format);

// Writes the records the filter lets through; returns how many. Throws StoreError.
int64_t ExportRecords(RecordSource& store, const RecordFilter& filter, ExportFormat format, std::ostream& out);

}  // namespace rivo::collect
