// The summary's "lines" array, as the run summary and the run history show it.
#pragma once

#include <vector>

#include "collect/json_text.h"
#include "collect/summary.h"

namespace rivo::collect {

Json LinesJson(const std::vector<LineSummary>& lines);

}  // namespace rivo::collect
