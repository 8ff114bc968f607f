/*
 * Decides whether a run is complete, names its outcome for the run history, and renders its lines
 * as JSON. Completeness rolls up from each machine to its line to the run, and ExitStatus and
 * ToJson both rest on it. Outcome checks a stop first, then failures, so a machine with an error
 * reads "failed" rather than "missing".
 */
#include "collect/summary.h"

#include <algorithm>

#include "collect/summary_json.h"

namespace rivo::collect {

bool LineSummary::Complete() const {
  // A line with no machines is complete as long as it has no error, since all_of over an empty
  // list is true.
  return error.empty() && std::all_of(machines.begin(), machines.end(), [](const auto& m) { return m.Complete(); });
}

bool RunSummary::Complete() const {
  return std::all_of(lines.begin(), lines.end(), [](const auto& l) { return l.Complete(); });
}

Json LinesJson(const std::vector<LineSummary>& lines) {
  Json out = Json::array();
  for (const LineSummary& line : lines) {
    Json l;
    l["line"] = line.line;
    l["error"] = line.error;
    l["machines"] = Json::array();
    for (const MachineSummary& m : line.machines) {
      Json j;
      j["machine"] = m.machine;
      j["layout"] = LayoutName(m.layout);
      // A count that could not be read is written as JSON null, not as zero.
      j["count"] = m.count ? Json(*m.count) : Json(nullptr);
      j["read"] = m.read;
      j["already_stored"] = m.already_stored;
      j["missing"] = m.missing;
      j["invalid_dates"] = m.invalid_dates;
      j["refused_reads"] = m.refused_reads;
      j["cleared"] = m.cleared;
      j["arrived_during_clear"] = m.arrived_during_clear;
      j["error"] = m.error;
      l["machines"].push_back(std::move(j));
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::string RunSummary::Outcome() const {
  // A stop outranks every failure: a stopped pass with failed lines still reads "stopped".
  if (stopped) return "stopped";
  for (const LineSummary& line : lines) {
    if (!line.error.empty()) return "failed";
    for (const MachineSummary& m : line.machines) {
      // An unread count makes the pass "failed" here, before completeness is checked, so "missing"
      // is left only for positions that could not be read.
      if (!m.count || !m.error.empty()) return "failed";
    }
  }
  return Complete() ? "complete" : "missing";
}

std::string RunSummary::ToJson() const {
  Json out;
  out["complete"] = Complete();
  out["lines"] = LinesJson(lines);
  return JsonText(out);
}

int ExitStatus(const RunSummary& summary) { return summary.Complete() ? 0 : 1; }

}  // namespace rivo::collect
