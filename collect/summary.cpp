#include "collect/summary.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace rivo::collect {

bool LineSummary::Complete() const {
  return error.empty() && std::all_of(machines.begin(), machines.end(), [](const auto& m) { return m.Complete(); });
}

bool RunSummary::Complete() const {
  return std::all_of(lines.begin(), lines.end(), [](const auto& l) { return l.Complete(); });
}

std::string RunSummary::ToJson() const {
  nlohmann::ordered_json out;
  out["complete"] = Complete();
  out["stopped"] = stopped;
  out["lines"] = nlohmann::ordered_json::array();
  for (const LineSummary& line : lines) {
    nlohmann::ordered_json l;
    l["line"] = line.line;
    l["error"] = line.error;
    l["machines"] = nlohmann::ordered_json::array();
    for (const MachineSummary& m : line.machines) {
      nlohmann::ordered_json j;
      j["machine"] = m.machine;
      j["layout"] = LayoutName(m.layout);
      j["count"] = m.count ? nlohmann::ordered_json(*m.count) : nlohmann::ordered_json(nullptr);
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
    out["lines"].push_back(std::move(l));
  }
  // Errors may quote a device path or a store's message, which need not be UTF-8.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int ExitStatus(const RunSummary& summary) { return summary.Complete() || summary.stopped ? 0 : 1; }

}  // namespace rivo::collect
