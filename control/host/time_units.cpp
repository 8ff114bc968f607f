/*
 * Converts a span in seconds to whole wait units.
 */
#include "control/host/time_units.h"

#include <cmath>

namespace rivo::host {

int64_t Microseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  const double us = seconds * 1e6;
  // Caps infinity before llround can overflow.
  if (!(us < static_cast<double>(kLongestMicroseconds))) return kLongestMicroseconds;
  return std::llround(us);
}

}  // namespace rivo::host
