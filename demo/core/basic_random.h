// The pseudo-random sequence of the auto-restart pauses: the classic BASIC run-time
// generator, never seeded, so every run waits the same sequence of pauses.
#pragma once

#include <cstdint>

namespace tapbench {

class BasicRandom {
 public:
  // Next value in [0, 1).
  double Next() {
    state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<double>(state_) / 16777216.0;
  }

 private:
  uint32_t state_ = 0x50000u;
};

}  // namespace tapbench
