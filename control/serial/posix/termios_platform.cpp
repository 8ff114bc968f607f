// The serial link's backend on Linux: tty devices through termios and ioctl.
// The build compiles it on POSIX systems, where it is the default backend.
//
// Handles are file descriptors, but only descriptors this backend opened are ever
// touched: any other handle (a port that was never opened holds kInvalidHandle, and
// a stale number could by now belong to stdin or another file) fails with EBADF.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "control/serial/posix/device_path.h"
#include "control/serial/line_settings.h"
#include "control/serial/platform.h"
#include "control/serial/posix/termios_rate.h"

namespace rivo::serial {
namespace {

// Runs a system call again for as long as a signal interrupts it.
template <typename F>
auto Retry(F call) {
  for (;;) {
    auto r = call();
    if (!(r == -1 && errno == EINTR)) return r;
  }
}

using SteadyClock = std::chrono::steady_clock;

// A timed wait on Linux may end late by the calling thread's timer slack (50 us
// unless the thread chose another), which lets the kernel merge wake-ups. A fast
// exchange at 115200 baud waits out an idle gap of 0.3 ms: 50 us late on every wait
// is a sixth of the gap, on every exchange. So the wait asks for the smallest slack
// (1 ns; 0 would mean "the default") and gives the caller's thread its own back
// afterwards, since the slack belongs to the thread and the thread to the host.
class ExactTimeouts {
 public:
  ExactTimeouts() : previous_(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    if (previous_ > 1) ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  }
  ~ExactTimeouts() {
    if (previous_ > 1) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
  }
  ExactTimeouts(const ExactTimeouts&) = delete;
  ExactTimeouts& operator=(const ExactTimeouts&) = delete;

 private:
  const int previous_;
};

timespec ToTimespec(SteadyClock::duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, SteadyClock::duration::zero()));
  return {static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
}

// Unix98 pseudo-terminal slaves (/dev/pts/N) have majors 136..143.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
// Scheduling and driver slack for a UART, which passes bytes on per interrupt.
constexpr uint32_t kUartInputLatencyUs = 1000;

// How long the device behind `fd` may sit on received bytes (Platform::InputLatencyUs),
// told from sysfs: a pseudo-terminal none; a USB adapter its latency timer where
// the driver shows one (FTDI: latency_timer, in ms), else the usual few ms.
uint32_t InputLatencyOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return kUsbInputLatencyUs;
  const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
  if (maj >= kPtySlaveMajorFirst && maj <= kPtySlaveMajorLast) return 0;
  const std::string node = "/sys/dev/char/" + std::to_string(maj) + ":" + std::to_string(min);
  char resolved[PATH_MAX];
  if (::realpath(node.c_str(), resolved) == nullptr) return kUsbInputLatencyUs;
  if (std::string(resolved).find("/usb") == std::string::npos) return kUartInputLatencyUs;
  std::ifstream timer(node + "/device/latency_timer");
  uint32_t ms = 0;
  if (timer >> ms && ms < 1000) return (ms + 1) * 1000;
  return kUsbInputLatencyUs;
}

class TermiosBackend final : public Platform {
 public:
  int Open(const std::string& name, Handle& handle) override {
    handle = kInvalidHandle;
    std::optional<std::string> path = DevicePathOf(name);
    if (!path) return ENOENT;
    // O_NONBLOCK: without it, opening a real port whose CLOCAL is off waits for
    // carrier. It stays on: a write waits for room with poll, bounded by the write
    // time-out, and reads never wait anyway, since they ask for no more than
    // FIONREAD reported and VMIN = VTIME = 0.
    int fd = Retry([&] { return ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return errno;
    // Only a terminal is a port. A file, a pipe or another device would take the
    // frames written to it and hand back its own bytes as replies; refuse it here,
    // while nothing is held (isatty asks the tty driver, so a FIFO does not block).
    if (!::isatty(fd)) {
      const int err = errno == ENOTTY || errno == EINVAL ? ENOTTY : errno;
      ::close(fd);
      return err;
    }
    // Exclusive use. TIOCEXCL makes further open() calls fail with EBUSY, but root
    // bypasses it, so the advisory lock is what makes a second open of the device
    // fail for every user (this link in another port or another process).
    if (Retry([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
      int err = errno;
      ::close(fd);
      // "Busy" says more to an operator than "try again" (EWOULDBLOCK), and matches
      // what TIOCEXCL answers a non-root second opener.
      return err == EWOULDBLOCK ? EBUSY : err;
    }
    // Best effort: the lock above already holds the device, for root too.
    ::ioctl(fd, TIOCEXCL);
    {
      std::lock_guard lock(mu_);
      Device device;
      device.input_latency_us = InputLatencyOf(fd);
      devices_[fd] = device;
    }
    handle = fd;
    return 0;
  }

  // The tty driver sizes its own queues (4 KiB and more), far above a frame; there
  // is nothing to ask for, so this succeeds on any open device.
  int SetQueueSizes(Handle handle, uint32_t, uint32_t) override { return Known(handle) ? 0 : EBADF; }

  int Purge(Handle handle, uint32_t mask) override {
    if (!Known(handle)) return EBADF;
    // Reads and writes complete inside the call, so there is never a pending one
    // to abort; only the clear bits have work to do.
    //
    // Output is drained, not discarded: everything in the output queue is a frame
    // the control wrote and reported as written. A broadcast that waits for no
    // answer is followed at once by the next command's purge; discarding would cut
    // it off mid-frame on a real line (13 bytes take 13.5 ms at 9600 baud). On a
    // pseudo-terminal TCOFLUSH would even throw away what the far end has not read yet.
    const bool rx = (mask & kPurgeRxClear) != 0, tx = (mask & kPurgeTxClear) != 0;
    if (tx && Retry([&] { return ::tcdrain(Fd(handle)); }) != 0) return errno;
    if (rx && Retry([&] { return ::tcflush(Fd(handle), TCIFLUSH); }) != 0) return errno;
    return 0;
  }

  // Nothing to install in the driver: a read takes only what is already waiting and
  // returns at once (VMIN = VTIME = 0), and the caller paces its passes with its own
  // clock. The write time-outs are kept for Write, which enforces them itself.
  int SetTimeouts(Handle handle, const Timeouts& timeouts) override {
    std::lock_guard lock(mu_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return EBADF;
    it->second.timeouts = timeouts;
    return 0;
  }

  int GetLineState(Handle handle, LineState& state) override {
    if (!Known(handle)) return EBADF;
    termios t{};
    if (Retry([&] { return ::tcgetattr(Fd(handle), &t); }) != 0) return errno;
    {
      // The settings found at the first look are the ones close puts back.
      std::lock_guard lock(mu_);
      auto it = devices_.find(handle);
      if (it != devices_.end() && !it->second.have_original) {
        it->second.original = t;
        it->second.have_original = true;
      }
    }
    if (GetTermiosRate(Fd(handle), state.baud) != 0) state.baud = 0;
    state.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 'O' : 'E') : 'N';
    switch (t.c_cflag & CSIZE) {
      case CS5: state.data_bits = 5; break;
      case CS6: state.data_bits = 6; break;
      case CS7: state.data_bits = 7; break;
      default: state.data_bits = 8; break;
    }
    state.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return 0;
  }

  int BuildLineState(const std::string& settings, LineState& state) override {
    // Any rate is taken here; whether the device can run at it is the driver's
    // to say, when the state is applied.
    return ParseLineSettings(settings, state);
  }

  int SetLineState(Handle handle, const LineState& state) override {
    if (!Known(handle)) return EBADF;
    termios t{};
    if (Retry([&] { return ::tcgetattr(Fd(handle), &t); }) != 0) return errno;
    // Raw bytes both ways: no line editing, echo, CR/LF mapping or XON/XOFF. Raw
    // mode also matters for counting: on a pseudo-terminal FIONREAD reports 0 in
    // canonical mode until a newline arrives.
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[std::min<int>(std::max<int>(state.data_bits, 5), 8) - 5];
    // (A pseudo-terminal keeps CS8 without parity whatever it is told; a UART obeys.)
    if (state.parity == 'E' || state.parity == 'O') t.c_cflag |= PARENB;
    if (state.parity == 'O') t.c_cflag |= PARODD;
    if (state.stop_bits == 2) t.c_cflag |= CSTOPB;
    // Ignore carrier (a two-wire line has none) and enable the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (Retry([&] { return ::tcsetattr(Fd(handle), TCSANOW, &t); }) != 0) return errno;
    // The rate last, through the interface that takes any number (termios_rate.h).
    return SetTermiosRate(Fd(handle), state.baud);
  }

  int Close(Handle handle) override {
    Device device;
    {
      std::lock_guard lock(mu_);
      auto it = devices_.find(handle);
      if (it == devices_.end()) return EBADF;
      device = it->second;
      devices_.erase(it);
    }
    // Put back what the device had before this link changed it. TCSADRAIN lets a
    // frame still in the driver leave at the rate it was written at. A device that
    // has gone refuses this (EIO); that must not keep its handle from being closed.
    if (device.have_original) Retry([&] { return ::tcsetattr(Fd(handle), TCSADRAIN, &device.original); });
    return Release(Fd(handle));
  }

  int QueryStatus(Handle handle, uint32_t& error_flags, int32_t& waiting) override {
    error_flags = 0;  // framing and overrun errors are not reported by termios per call
    waiting = 0;
    if (!Known(handle)) return EBADF;
    int count = 0;
    if (Retry([&] { return ::ioctl(Fd(handle), FIONREAD, &count); }) != 0) return errno;
    waiting = count;
    return 0;
  }

  int Read(Handle handle, uint8_t* buffer, size_t capacity, size_t& got) override {
    got = 0;
    if (!Known(handle)) return EBADF;
    if (capacity == 0) return 0;
    ssize_t n = Retry([&] { return ::read(Fd(handle), buffer, capacity); });
    if (n < 0) return errno == EAGAIN ? 0 : errno;
    // n == 0 is end of file: the far end of a pseudo-terminal has closed. Nothing
    // arrived; the caller sees a silent line, not a failure.
    got = static_cast<size_t>(n);
    return 0;
  }

  int Write(Handle handle, const uint8_t* data, size_t count, size_t& written) override {
    written = 0;
    Timeouts timeouts;
    {
      std::lock_guard lock(mu_);
      auto it = devices_.find(handle);
      if (it == devices_.end()) return EBADF;
      timeouts = it->second.timeouts;
    }
    // The write time-out as a serial driver counts it: so much per byte plus a constant.
    const uint64_t limit_ms = uint64_t{timeouts.write_total_multiplier} * count + timeouts.write_total_constant;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limit_ms);
    // A tty may take part of a frame per call; keep going until all of it is queued.
    while (written < count) {
      ssize_t n = Retry([&] { return ::write(Fd(handle), data + written, count - written); });
      if (n > 0) {
        written += static_cast<size_t>(n);
        continue;
      }
      if (n == 0) return EIO;  // a tty that takes nothing and says nothing would loop forever
      if (errno != EAGAIN) return errno;
      // The driver's queue is full: the device is not taking output (a stalled
      // adapter, a peer that never reads). Wait for room, but not past the time-out.
      const auto now = SteadyClock::now();
      if (limit_ms > 0 && now >= deadline) return ETIMEDOUT;
      timespec wait = ToTimespec(limit_ms > 0 ? deadline - now : SteadyClock::duration(std::chrono::seconds(1)));
      pollfd p{Fd(handle), POLLOUT, 0};
      if (::ppoll(&p, 1, &wait, nullptr) < 0 && errno != EINTR) return errno;
    }
    return 0;
  }

  int WaitForInput(Handle handle, uint32_t timeout_us, bool& ready) override {
    ready = false;
    if (!Known(handle)) return EBADF;
    const auto deadline = SteadyClock::now() + std::chrono::microseconds(timeout_us);
    // A device that has hung up (the far end of a pty closed, a USB adapter pulled)
    // reports it at once and every time: poll says POLLHUP, FIONREAD fails with
    // EIO. It has no input; sitting out the time keeps a caller's loop from spinning.
    auto sit_out = [&] {
      timespec wait = ToTimespec(deadline - SteadyClock::now());
      while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
      }
      return 0;
    };
    int count = 0;
    auto waiting = [&]() -> int {
      if (Retry([&] { return ::ioctl(Fd(handle), FIONREAD, &count); }) != 0) return errno;
      ready = count > 0;
      return 0;
    };
    if (int err = waiting()) return err == EIO ? sit_out() : err;
    if (ready) return 0;
    // POLLIN on a raw tty (VMIN = 0) means at least one byte is there to read.
    pollfd p{Fd(handle), POLLIN, 0};
    timespec wait = ToTimespec(deadline - SteadyClock::now());
    int r = 0;
    {
      ExactTimeouts exact;
      r = ::ppoll(&p, 1, &wait, nullptr);
    }
    if (r < 0) return errno == EINTR ? 0 : errno;  // a signal: the caller asks again
    if (r == 0) return 0;
    if (int err = waiting()) return err == EIO ? sit_out() : err;
    return ready ? 0 : sit_out();
  }

  uint32_t InputLatencyUs(Handle handle) override {
    std::lock_guard lock(mu_);
    auto it = devices_.find(handle);
    return it == devices_.end() ? kUsbInputLatencyUs : it->second.input_latency_us;
  }

  // A pseudo-terminal has no modem lines: TIOCMBIS and TIOCSBRK fail there with
  // ENOTTY, which the caller records like any other failure.
  int SetModemLine(Handle handle, EscapeFunction function) override {
    if (!Known(handle)) return EBADF;
    int bits = 0;
    unsigned long request = 0;
    switch (function) {
      case EscapeFunction::SetRts: request = TIOCMBIS, bits = TIOCM_RTS; break;
      case EscapeFunction::ClrRts: request = TIOCMBIC, bits = TIOCM_RTS; break;
      case EscapeFunction::SetDtr: request = TIOCMBIS, bits = TIOCM_DTR; break;
      case EscapeFunction::ClrDtr: request = TIOCMBIC, bits = TIOCM_DTR; break;
      case EscapeFunction::SetBreak: return Retry([&] { return ::ioctl(Fd(handle), TIOCSBRK); }) == 0 ? 0 : errno;
      case EscapeFunction::ClrBreak: return Retry([&] { return ::ioctl(Fd(handle), TIOCCBRK); }) == 0 ? 0 : errno;
      default: return EINVAL;
    }
    return Retry([&] { return ::ioctl(Fd(handle), request, &bits); }) == 0 ? 0 : errno;
  }

  std::string ErrorText(int code) override {
    char buffer[256] = {};
    return ::strerror_r(code, buffer, sizeof buffer);  // GNU variant: returns the text
  }

 private:
  struct Device {
    termios original{};
    bool have_original = false;
    Timeouts timeouts;              // as SetTimeouts installed them
    uint32_t input_latency_us = 0;  // told once, at open
  };

  // A handle of this backend is a descriptor it opened, which always fits an int.
  static int Fd(Handle handle) { return static_cast<int>(handle); }

  bool Known(Handle handle) {
    std::lock_guard lock(mu_);
    return devices_.count(handle) != 0;
  }

  // Gives the device back: drops exclusive mode (it belongs to the tty, not to this
  // descriptor, and would outlive us while another descriptor keeps the tty open,
  // turning away our own next open as a non-root user), the lock, the descriptor.
  static int Release(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    // close() is never retried: Linux has released the descriptor even when it
    // reports EINTR, and a retry could close a descriptor someone else just got.
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

  std::mutex mu_;
  std::map<Handle, Device> devices_;
};

}  // namespace

Platform& DevicePlatform() {
  static TermiosBackend backend;
  return backend;
}

}  // namespace rivo::serial
