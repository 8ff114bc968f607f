// Spans of time as the system calls that wait take them: in whole units.
#pragma once

#include <cstdint>

namespace rivo::host {

// The longest span Microseconds gives: more than any wait of the control (about 31 years).
inline constexpr int64_t kLongestMicroseconds = 1'000'000'000'000'000;

// `seconds` in whole microseconds, to the nearest; 0 for a span of nothing, a
// negative span or NaN, and at most kLongestMicroseconds.
//
// To the nearest, never up: a span that is a whole number of microseconds (0.05 s)
// stays exactly that many in whatever precision the product is computed. The 32-bit
// x87 unit keeps more bits than a double holds, and there ceil(0.05 * 1e6) is 50001:
// rounding up made every wait a unit longer than asked. A caller that must never
// wait less than asked rounds these microseconds up to its own unit.
int64_t Microseconds(double seconds);

}  // namespace rivo::host
