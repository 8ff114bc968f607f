/*
 * Checks the text forms a user gives for filter dates and store locations.
 */
#include "collect/store.h"

#include <cstdlib>

namespace rivo::collect {
namespace {

int Part(const std::string& text, std::size_t at, std::size_t length) {
  return std::atoi(text.substr(at, length).c_str());
}

}  // namespace

bool IsFilterDate(const std::string& text) {
  // A bare date such as "2024-02-29" is read as its midnight, so both forms go through one check
  // at fixed offsets.
  const std::string full = text.size() == 10 ? text + " 00:00:00" : text;
  if (!IsDateTimeText(full)) return false;
  return records::IsRealDateTime(Part(full, 0, 4), Part(full, 5, 2), Part(full, 8, 2), Part(full, 11, 2),
                                 Part(full, 14, 2), Part(full, 17, 2));
}

bool IsServerLocation(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

}  // namespace rivo::collect
