#include "control/host/time_units.h"

#include <gtest/gtest.h>

#include <limits>

namespace rivo::host {
namespace {

struct SpanCase {
  double seconds;
  int64_t microseconds;
};

// Spans that are whole microseconds stay exactly that many: the time steps of the
// exchange (0.05 s between pumps, 0.1 s pass waits) must not grow by a unit where
// the product is computed with more precision than a double keeps (32-bit x86).
TEST(TimeUnits, MicrosecondsAreTheNearestWholeNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  const SpanCase cases[] = {
      {0.05, 50'000},
      {0.1, 100'000},
      {0.3, 300'000},
      {0.07, 70'000},
      {1e-6, 1},
      {5.0, 5'000'000},
      {3.5 * 10 / 9600.0, 3'646},  // 3645.83 µs, a frame gap at 9600 baud
      {0.0000004, 0},
      {0.0000006, 1},
      {0.0, 0},
      {-0.05, 0},
      {-inf, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {inf, kLongestMicroseconds},
      {1e300, kLongestMicroseconds},
  };
  for (const SpanCase& c : cases) EXPECT_EQ(Microseconds(c.seconds), c.microseconds) << c.seconds << " s";
}

// Every span a pass or pump wait can be, 1 ms to 10 s in milliseconds: each is
// exactly its whole number of microseconds.
TEST(TimeUnits, WholeMillisecondsConvertExactly) {
  for (int64_t ms = 1; ms <= 10'000; ++ms) {
    ASSERT_EQ(Microseconds(static_cast<double>(ms) / 1000.0), ms * 1000) << ms << " ms";
  }
}

}  // namespace
}  // namespace rivo::host
