// The operations the serial link needs from the operating system, as one small
// backend table. The routines of comm.h call nothing else, so the whole exchange
// cycle runs unchanged over the termios backend (posix/), the Win32 backend
// (windows/), a scripted backend in tests, or any other serial API that offers
// these operations. The build compiles exactly one backend for device files, and
// that file defines DevicePlatform(); ports that are network addresses go to the
// network backend beside it (DefaultPlatform() routes each port to its own).
//
// Every operation returns 0 on success or the system's error number of the failure
// (errno, or GetLastError() on Windows); that number becomes the error record's
// Code and ErrorText() its Message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rivo::serial {

// A device handle as the port table keeps it: wide enough for a file descriptor and
// for a Windows HANDLE (a pointer); kInvalidHandle after a failed open and for a
// port that was never opened (INVALID_HANDLE_VALUE is -1 as well).
using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// Line settings read from a device, changed from a settings text, written back.
struct LineState {
  uint32_t baud = 0;      // bits per second; 0 when the device reports none
  char parity = 'N';      // 'N', 'E' or 'O'
  uint8_t data_bits = 8;  // 5..8
  uint8_t stop_bits = 1;  // 1 or 2
  bool operator==(const LineState&) const = default;
};

// Read and write time-outs in milliseconds, as the link installs them.
struct Timeouts {
  uint32_t read_interval = 0;
  uint32_t read_total_multiplier = 0;
  uint32_t read_total_constant = 0;
  uint32_t write_total_multiplier = 0;
  uint32_t write_total_constant = 0;
};

// Purge mask bits; the link always purges with kPurgeAll.
inline constexpr uint32_t kPurgeTxAbort = 0x1;
inline constexpr uint32_t kPurgeRxAbort = 0x2;
inline constexpr uint32_t kPurgeTxClear = 0x4;
inline constexpr uint32_t kPurgeRxClear = 0x8;
inline constexpr uint32_t kPurgeAll = 0xF;

// Modem-line changes, numbered as the line selectors of CommSetLine map to them.
enum class EscapeFunction : int {
  SetRts = 3,
  ClrRts = 4,
  SetDtr = 5,
  ClrDtr = 6,
  SetBreak = 8,
  ClrBreak = 9,
};

// Input latency assumed for a device of unknown kind: what USB-serial adapters
// add in practice (a few milliseconds between the wire and the system).
inline constexpr uint32_t kUsbInputLatencyUs = 4000;

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens the named device ("COM3", "\\.\COM12") for reading and writing, for this
  // caller alone. `handle` receives the new handle, or kInvalidHandle on failure.
  virtual int Open(const std::string& name, Handle& handle) = 0;
  // Asks the driver for input and output queues of these sizes.
  virtual int SetQueueSizes(Handle handle, uint32_t input, uint32_t output) = 0;
  // Discards the input named by `mask` (kPurge* bits); output the control has written
  // is sent, never discarded.
  virtual int Purge(Handle handle, uint32_t mask) = 0;
  virtual int SetTimeouts(Handle handle, const Timeouts& timeouts) = 0;
  // Reads the device's current line settings.
  virtual int GetLineState(Handle handle, LineState& state) = 0;
  // Changes `state` from a settings text "baud=9600 parity=N data=8 stop=1";
  // a text the device cannot honour leaves `state` as it was and fails.
  virtual int BuildLineState(const std::string& settings, LineState& state) = 0;
  // Applies `state` to the device.
  virtual int SetLineState(Handle handle, const LineState& state) = 0;
  // Releases the handle. The handle is gone whatever the result (as close(2)
  // releases a descriptor even when it reports an error); a failure is only told.
  virtual int Close(Handle handle) = 0;
  // Clears the device's error state and reports its error flags and the number of
  // bytes waiting in the input queue.
  virtual int QueryStatus(Handle handle, uint32_t& error_flags, int32_t& waiting) = 0;
  // Takes up to `capacity` bytes that are already waiting, without waiting for
  // more; `got` receives the count (0 when the device has nothing or has gone).
  virtual int Read(Handle handle, uint8_t* buffer, size_t capacity, size_t& got) = 0;
  // Writes all `count` bytes within the write time-out installed by SetTimeouts
  // (write_total_multiplier ms per byte plus write_total_constant ms; both 0: no
  // limit). `written` receives the count that went out. A device that does not take
  // the whole frame in time (a stalled adapter, a peer that never reads) fails with
  // kErrorTimedOut (ETIMEDOUT; ERROR_COUNTER_TIMEOUT on Windows), `written` then
  // holding what did go out; the handle stays usable. (Win32: WriteFile under
  // COMMTIMEOUTS reports success with a short count; the backend turns that into
  // ERROR_COUNTER_TIMEOUT.)
  virtual int Write(Handle handle, const uint8_t* data, size_t count, size_t& written) = 0;
  // Waits until bytes are waiting in the input queue or `timeout_us` microseconds
  // have passed, whichever comes first, without using the processor meanwhile;
  // `ready` tells which. Returns at once when bytes are waiting already. A device
  // that has gone waits out the time and reports nothing, so that a caller waiting
  // in a loop never spins. (termios: ppoll on the descriptor; Win32: SetCommMask
  // with EV_RXCHAR and an overlapped WaitCommEvent bounded by WaitForSingleObject,
  // after ClearCommError for bytes already queued.)
  virtual int WaitForInput(Handle handle, uint32_t timeout_us, bool& ready) = 0;
  // How long the device may hold bytes it has received before the system sees
  // them, in microseconds: a USB adapter collects input for its latency timer, a
  // pseudo-terminal passes every byte on at once. A reply is only taken as whole
  // after the line has been idle at least this long. The default is the allowance
  // for USB adapters, the safe guess where the device cannot be told.
  virtual uint32_t InputLatencyUs(Handle handle);
  virtual int SetModemLine(Handle handle, EscapeFunction function) = 0;
  // True when the device behind the handle cannot be reached any more: a device
  // server whose connection dropped and could not be made again. A device file
  // that vanished is told by its path instead; the default is false.
  virtual bool Gone(Handle handle);
  // The system's text for an error number.
  virtual std::string ErrorText(int code) = 0;
};

// The backend in use: the system's unless a test installed another.
Platform& CurrentPlatform();
// Installs a backend for the whole process; nullptr restores the system's.
// The backend must outlive its use; install it before any port is opened on it.
void SetPlatform(Platform* platform);
// The system's backend: a port whose device is a network address goes to the
// network backend (network_platform.h), any other to DevicePlatform().
Platform& DefaultPlatform();
// The backend for device files, defined by the one backend file the build compiles:
// termios and /dev/tty* devices on Linux, the Win32 communications API on Windows.
Platform& DevicePlatform();

}  // namespace rivo::serial
