// What a host supplies to the control: a message pump, a way to show a critical
// message, and a clock with a sleep. Each host thread installs its own hooks; a
// thread that installs nothing gets a no-op pump, stderr for critical messages and
// the real monotonic clock.
//
// The control never calls a GUI toolkit. A GUI host pumps its event queue here so
// that its window stays responsive while a device call waits for a reply; tests
// swap in a virtual clock so timing rules run fast and exactly.
#pragma once

#include <functional>
#include <string>

#include "control/export.h"

namespace rivo::host {

// Let the host's message queue run once.
using MessagePump = std::function<void()>;
// Show the text of a run-time error to the operator (a critical message box).
using CriticalMessage = std::function<void(const std::string& text)>;

// A monotonic clock in seconds (any origin) and a sleep. Elapsed time is always
// taken as the difference of two readings, so nothing changes at midnight.
class RIVO_API Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() = 0;
  virtual void Sleep(double seconds) = 0;
};

// Install hooks for the calling thread; an empty function / nullptr restores the default.
RIVO_API void SetMessagePump(MessagePump pump);
RIVO_API void SetCriticalMessage(CriticalMessage show);
RIVO_API void SetClock(Clock* clock);

// Used by the control and the serial link.
RIVO_API void PumpMessages();
RIVO_API void ShowCritical(const std::string& text);
RIVO_API double Now();
RIVO_API void Sleep(double seconds);

// The real clock: CLOCK_MONOTONIC and nanosleep on POSIX systems, the performance
// counter and Sleep on Windows (host/posix/, host/windows/).
RIVO_API Clock& SystemClock();

// Installs hooks for a scope and restores the previous ones when it ends.
class RIVO_API ScopedClock {
 public:
  explicit ScopedClock(Clock* clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace rivo::host
