// A control and a simulated line on a pseudo-terminal, the control's port pointed
// at it through RIVO_COM<n>. Replies go out unpaced so the suite stays quick; the
// pass waits of the exchange cycle are real.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "control/rivo.h"
#include "sim/line.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_record_text.h"

namespace rivo::testkit {

class SimLine : public ::testing::Test {
 protected:
  static constexpr int16_t kPort = 40;

  void StartLine(sim::LineOptions options) {
    options.pacing = false;
    options.answer_delay = std::chrono::milliseconds(1);
    StartPacedLine(std::move(options));
  }

  // A line as the options have it, paced at their baud rate, which the control
  // opens its port at.
  void StartPacedLine(sim::LineOptions options) {
    line = std::make_unique<sim::Line>(options);
    ASSERT_TRUE(line->Start()) << line->Error();
    env = std::make_unique<ScopedComEnv>(kPort, line->SlavePath());
    ASSERT_EQ(rivo.OpenComm(kPort, options.baud), 0) << rivo.LastError();
    rivo.SetDelaytime(1);
  }

  void TearDown() override {
    rivo.CloseComm(kPort);
    if (line) line->Stop();
  }

  sim::MachineState Machine(int number) {
    auto m = line->Machine(number);
    EXPECT_TRUE(m.has_value()) << "no machine answers to " << number;
    return m.value_or(sim::MachineState{});
  }

  CRivo rivo;
  std::unique_ptr<sim::Line> line;
  std::unique_ptr<ScopedComEnv> env;
};

}  // namespace rivo::testkit
