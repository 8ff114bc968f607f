// A clock for tests of timing rules: time moves only when the code under test sleeps.
#pragma once

#include <functional>
#include <vector>

#include "control/host/host_seams.h"

namespace rivo::testkit {

class VirtualClock : public host::Clock {
 public:
  double Now() override { return now_; }
  void Sleep(double seconds) override {
    sleeps.push_back(seconds);
    now_ += seconds;
    if (on_sleep) on_sleep(now_);
  }
  void Advance(double seconds) { now_ += seconds; }

  std::vector<double> sleeps;                // every sleep asked for, in order
  std::function<void(double now)> on_sleep;  // runs after each sleep (a scripted peer can answer here)

 private:
  double now_ = 1000.0;  // any origin: only differences count
};

// Installs a VirtualClock (and a counting message pump) for the life of a test.
class VirtualTime {
 public:
  VirtualTime() : scope_(&clock) {
    host::SetMessagePump([this] { ++pumps; });
  }
  ~VirtualTime() { host::SetMessagePump(nullptr); }

  VirtualClock clock;
  int pumps = 0;

 private:
  host::ScopedClock scope_;
};

}  // namespace rivo::testkit
