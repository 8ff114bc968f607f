// Drives a LineEngine directly, with times chosen by the test: the machines' behaviour
// without a pseudo-terminal or a real clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/line_engine.h"
#include "tests/sim/raw_client.h"

namespace rivo::sim::testing {

class EngineTest : public ::testing::Test {
 protected:
  void Make(LineOptions options) {
    if (!options.clock_start) options.clock_start = CivilTime{2024, 3, 1, 12, 0, 0};
    ASSERT_EQ(Validate(options), "");
    engine_ = std::make_unique<LineEngine>(options, log_, t0_);
  }

  // Sends a request one second after the last and returns the reply bytes (echoes and
  // pauses left out).
  std::vector<uint8_t> Ask(uint8_t machine, uint8_t code, std::vector<uint8_t> data = {}) {
    return Replies(engine_->Receive(Request(machine, code, std::move(data)), Tick()));
  }

  std::chrono::steady_clock::time_point Tick(std::chrono::milliseconds by = std::chrono::seconds(1)) {
    now_ += by;
    return now_;
  }

  static std::vector<uint8_t> Replies(const std::vector<Piece>& pieces) {
    std::vector<uint8_t> out;
    for (const Piece& p : pieces) {
      if (p.kind == Verdict::kReply) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
  }

  // The verdict of the last request received.
  Verdict LastVerdict() const {
    const auto entries = log_.Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->direction == Direction::kIn) return it->verdict;
    }
    return Verdict::kVanished;
  }

  MachineState State(int number) const {
    const MachineState* s = engine_->Find(number);
    EXPECT_NE(s, nullptr) << "no machine " << number;
    return s ? *s : MachineState{};
  }

  FrameLog log_;
  std::chrono::steady_clock::time_point t0_{};
  std::chrono::steady_clock::time_point now_{};
  std::unique_ptr<LineEngine> engine_;
};

inline unsigned Be16At(const std::vector<uint8_t>& r, std::size_t i) { return (unsigned{r.at(i)} << 8) | r.at(i + 1); }

}  // namespace rivo::sim::testing
