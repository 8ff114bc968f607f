/*
 * Turns query parameters into a bounded ViewRequest. Every parameter is read through one lookup
 * that treats an empty value as absent, and numbers pass Number's strict range check. The first
 * bad value stops parsing with error set. FilterParams goes the other way, writing the filter back
 * as parameters for links.
 */
#include "serve/view_request.h"

#include <charconv>

namespace rivo::serve {
namespace {

// A whole number in [low, high] written in plain digits, or nothing.
std::optional<int64_t> Number(const std::string& text, int64_t low, int64_t high) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars alone would take a leading minus and stop before trailing text, so both are
  // refused: "12" passes, while "-0", "+5", "12a" and " 12" fail.
  if (ec != std::errc() || ptr != end || text.empty() || text[0] == '-' || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ViewRequest::FilterParams() const {
  // An absent value becomes an empty string, which ParseView reads as not given, so the links
  // parse back to the same filter.
  return {{"line", filter.line.value_or("")},
          {"machine", filter.machine ? std::to_string(*filter.machine) : ""},
          {"card", filter.card ? std::to_string(*filter.card) : ""},
          {"from", filter.from.value_or("")},
          {"to", filter.to.value_or("")}};
}

std::optional<ViewRequest> ParseView(const std::multimap<std::string, std::string>& params, std::string& error) {
  ViewRequest view;
  auto value = [&](const char* name) -> std::optional<std::string> {
    const auto it = params.find(name);
    if (it == params.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  // Callers test value() first, so an absent parameter never reaches here; error is set only for
  // text that is present but not plain digits in range.
  auto number = [&](const char* name, int64_t low, int64_t high, const char* what) -> std::optional<int64_t> {
    const auto text = value(name);
    if (!text) return std::nullopt;
    const auto n = Number(*text, low, high);
    if (!n) error = std::string(name) + ": " + what;
    return n;
  };
  if (const auto line = value("line")) {
    if (line->size() > kMaxNameBytes) {
      error = "line: a name of at most " + std::to_string(kMaxNameBytes) + " bytes";
      return std::nullopt;
    }
    view.filter.line = *line;
  }
  if (value("machine")) {
    const auto n = number("machine", 1, 255, "a machine number from 1 to 255");
    if (!n) return std::nullopt;
    view.filter.machine = static_cast<int>(*n);
  }
  if (value("card")) {
    view.filter.card = number("card", 0, 16777215, "a card number from 0 to 16777215");
    if (!view.filter.card) return std::nullopt;
  }
  for (const char* name : {"from", "to"}) {
    const auto date = value(name);
    if (!date) continue;
    if (!collect::IsFilterDate(*date)) {
      error = std::string(name) + ": a date like 2026-12-01 or 2026-12-01 08:00:00";
      return std::nullopt;
    }
    (name[0] == 'f' ? view.filter.from : view.filter.to) = *date;
  }
  if (value("before")) {
    view.before = number("before", 1, INT64_MAX, "a positive whole number");
    if (!view.before) return std::nullopt;
  }
  if (value("size")) {
    // The temporary string behind c_str lives until the end of this statement, so number reads it
    // while it is still valid.
    const auto n = number("size", 1, kMaxPageSize, ("from 1 to " + std::to_string(kMaxPageSize)).c_str());
    if (!n) return std::nullopt;
    view.size = static_cast<int>(*n);
  }
  return view;
}

}  // namespace rivo::serve
