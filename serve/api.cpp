/*
 * Turns the console's query results into the JSON bodies of its API. Fields appear in the order
 * they are set, because nlohmann's ordered_json keeps insertion order. Each amount is written
 * twice through Amount: once as text and once as whole hundredths.
 */
#include "serve/api.h"

#include <nlohmann/json.hpp>

#include "collect/record_export.h"
#include "collect/record_fields.h"

namespace rivo::serve {
namespace {

using Json = nlohmann::ordered_json;

void Amount(Json& j, int64_t hundredths) {
  // For example, 1234 gives "amount" from AmountText beside "amount_hundredths": 1234.
  j["amount"] = collect::AmountText(hundredths);
  j["amount_hundredths"] = hundredths;
}

// Text from the store may hold bytes that are not UTF-8: they are replaced, never refused.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string OverviewJson(const Overview& overview) {
  Json out;
  out["records"] = overview.records;
  out["newest_record"] = overview.newest_record;
  out["missing"] = overview.missing;
  out["lines"] = Json::array();
  for (const LineStatus& line : overview.lines) {
    Json l;
    l["name"] = line.name;
    // Machines stay in the order ReadOverview left them, by machine number within the line.
    l["needs_attention"] = line.NeedsAttention();
    l["machines"] = Json::array();
    for (const MachineStatus& m : line.machines) {
      Json j;
      j["machine"] = m.machine;
      j["in_site"] = m.in_site;
      j["records"] = m.records;
      Amount(j, m.amount);
      j["undated"] = m.undated;
      j["newest_record"] = m.newest_record;
      j["last_collected"] = m.last_collected;
      j["positions"] = m.positions;
      j["highest_position"] = m.highest_position;
      j["missing"] = m.missing;
      j["needs_attention"] = m.NeedsAttention();
      l["machines"].push_back(std::move(j));
    }
    out["lines"].push_back(std::move(l));
  }
  // Always an empty array here; no runs are read.
  out["runs"] = Json::array();
  return Dump(out);
}

std::string DailyJson(const DailySeries& series) {
  Json out;
  out["days"] = Json::array();
  for (const DaySums& d : series.days) {
    Json j;
    j["day"] = d.day;
    j["count"] = d.count;
    Amount(j, d.amount);
    out["days"].push_back(std::move(j));
  }
  out["undated"] = series.undated;
  return Dump(out);
}

std::string RecordPageJson(const RecordPage& page) {
  // Built by hand rather than with Json: each record is the exact line the jsonl download writes,
  // and the lines are joined with commas into one array.
  std::string out = "{\"records\":[";
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    if (i) out += ',';
    out += collect::ExportLine(page.rows[i].record, collect::ExportFormat::kJsonLines);
  }
  // null marks the last page. A client passes the number back as `before` to get the next page.
  out += "],\"next_before\":" + (page.next_before ? std::to_string(*page.next_before) : std::string("null")) + "}";
  return out;
}

std::string CardJson(const CardTotals& totals) {
  Json out;
  out["card"] = totals.card;
  out["records"] = totals.records;
  Amount(out, totals.amount);
  out["machines"] = Json::array();
  for (const CardMachine& m : totals.machines) {
    Json j;
    j["line"] = m.line;
    j["machine"] = m.machine;
    j["records"] = m.records;
    Amount(j, m.amount);
    j["first_record"] = m.first_record;
    j["last_record"] = m.last_record;
    out["machines"].push_back(std::move(j));
  }
  return Dump(out);
}

}  // namespace rivo::serve
