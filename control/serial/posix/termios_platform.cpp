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
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "control/serial/posix/device_path.h"
#include "control/serial/line_settings.h"
#include "control/serial/platform.h"

namespace rivo::serial {
namespace {

struct RateEntry {
  uint32_t baud;
  speed_t speed;
};

constexpr RateEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedOf(uint32_t baud, speed_t& speed) {
  for (const RateEntry& e : kSpeeds) {
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

uint32_t BaudOf(speed_t speed) {
  for (const RateEntry& e : kSpeeds) {
    if (e.speed == speed) return e.baud;
  }
  return 0;
}

// Runs a system call again for as long as a signal interrupts it.
template <typename F>
auto Retry(F call) {
  for (;;) {
    auto r = call();
    if (!(r == -1 && errno == EINTR)) return r;
  }
}

class TermiosBackend final : public Platform {
 public:
  int Open(const std::string& name, Handle& handle) override {
    handle = kInvalidHandle;
    std::optional<std::string> path = DevicePathOf(name);
    if (!path) return ENOENT;
    // O_NONBLOCK only for the open itself: without it, opening a real port whose
    // CLOCAL is off waits for carrier. It is cleared again below, because writes
    // should block until the driver has queued the whole frame; reads never wait
    // anyway, since they ask for no more than FIONREAD reported and VMIN = VTIME = 0.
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
    int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      int err = errno;
      Release(fd);
      return err;
    }
    {
      std::lock_guard lock(mu_);
      devices_[fd] = Device{};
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

  // No time-out needs installing: a read takes only what is already waiting and
  // returns at once (VMIN = VTIME = 0), the caller paces its passes with its own
  // clock, and a write returns once the driver holds the frame.
  int SetTimeouts(Handle handle, const Timeouts&) override { return Known(handle) ? 0 : EBADF; }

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
    state.baud = BaudOf(cfgetospeed(&t));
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
    LineState next = state;
    if (int err = ParseLineSettings(settings, next)) return err;
    speed_t speed{};
    if (!SpeedOf(next.baud, speed)) return EINVAL;
    state = next;
    return 0;
  }

  int SetLineState(Handle handle, const LineState& state) override {
    if (!Known(handle)) return EBADF;
    speed_t speed{};
    if (!SpeedOf(state.baud, speed)) return EINVAL;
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
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return errno;
    return Retry([&] { return ::tcsetattr(Fd(handle), TCSANOW, &t); }) == 0 ? 0 : errno;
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
    if (!Known(handle)) return EBADF;
    // A tty may take part of a frame per call; keep going until all of it is queued.
    while (written < count) {
      ssize_t n = Retry([&] { return ::write(Fd(handle), data + written, count - written); });
      if (n < 0 && errno == EAGAIN) {
        pollfd p{Fd(handle), POLLOUT, 0};
        Retry([&] { return ::poll(&p, 1, 1000); });
        continue;
      }
      if (n < 0) return errno;
      if (n == 0) return EIO;  // a tty that takes nothing and says nothing would loop forever
      written += static_cast<size_t>(n);
    }
    return 0;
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
      case EscapeFunction::SetBreak:
        return Retry([&] { return ::ioctl(Fd(handle), TIOCSBRK); }) == 0 ? 0 : errno;
      case EscapeFunction::ClrBreak:
        return Retry([&] { return ::ioctl(Fd(handle), TIOCCBRK); }) == 0 ? 0 : errno;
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

Platform& DefaultPlatform() {
  static TermiosBackend backend;
  return backend;
}

}  // namespace rivo::serial
