// A control on the scripted serial backend and the virtual clock: a test decides
// what the line answers, piece by piece, and sees every frame the control wrote.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "control/rivo.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace rivo::testkit {

class ScriptedRivo : public ::testing::Test {
 protected:
  static constexpr int16_t kPort = 7;

  void SetUp() override {
    ASSERT_EQ(rivo.OpenComm(kPort, 9600), 0);
    port.writes.clear();
  }
  void TearDown() override { rivo.CloseComm(kPort); }

  // Every request is answered with these pieces, one per read.
  void AnswerWith(std::vector<Bytes> pieces) {
    port.on_write = [this, pieces](const Bytes&) { port.ScriptReads(pieces); };
  }
  // A reply of n bytes (its contents do not matter to the control).
  static Bytes Reply(size_t n, uint8_t fill = 0x5A) { return Bytes(n, fill); }

  Bytes LastFrame() const { return port.writes.empty() ? Bytes{} : port.writes.back(); }
  std::string LastFrameHex() const { return ToHex(LastFrame()); }

  VirtualTime time;
  ScriptedPort port;
  ScopedPlatform use{&port};
  CRivo rivo;
};

}  // namespace rivo::testkit
