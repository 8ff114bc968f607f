// The console's JSON API: what its pages show, for scripts and for the chart.
//   GET /api/overview                  {"records", "newest_record", "missing", "lines": [{"name",
//                                       "needs_attention", "machines": [{"machine", "in_site", "records",
//                                       "amount", "amount_hundredths", "undated", "newest_record",
//                                       "last_collected", "positions", "highest_position", "missing",
//                                       "needs_attention"}]}], "runs": []}
//   GET /api/daily?line&machine&card&from&to
//                                      {"days": [{"day", "count", "amount", "amount_hundredths"}], "undated"}
//   GET /api/records?line&machine&card&from&to&before&size
//                                      {"records": [objects as `rivo records --format jsonl`], "next_before"}
//   GET /api/card?card=N               {"card", "records", "amount", "amount_hundredths", "machines": [{"line",
//                                       "machine", "records", "amount", "amount_hundredths", "first_record",
//                                       "last_record"}]}
// Amounts are text ("12.34") with the whole hundredths beside them, as in the downloads.
// "runs" stays empty until the store keeps a run history.
#pragma once

#include <string>

#include "serve/console_queries.h"

namespace rivo::serve {

std::string OverviewJson(const Overview& overview);
std::string DailyJson(const DailySeries& series);
std::string RecordPageJson(const RecordPage& page);
std::string CardJson(const CardTotals& totals);

}  // namespace rivo::serve
