// The serial link's backend on Windows: the Win32 communications API. The build
// compiles it on Windows, where it is the default backend.
//
// Handles are Win32 HANDLEs, but only handles this backend opened are ever touched:
// any other (a port never opened holds kInvalidHandle, which is also
// INVALID_HANDLE_VALUE) fails with ERROR_INVALID_HANDLE. Error numbers are
// GetLastError() codes and their texts FormatMessageA's.
//
// Devices are opened for overlapped I/O, each call with an OVERLAPPED and an event
// of its own, so that a wait for input can end after a time limit; every read and
// write still completes before its call returns, as the link expects.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "control/host/windows/system_error_text.h"
#include "control/serial/device_name.h"
#include "control/serial/line_settings.h"
#include "control/serial/platform.h"
#include "control/serial/port_variables.h"
#include "control/serial/system_errors.h"

namespace rivo::serial {
namespace {

HANDLE Win32Handle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// One overlapped operation: its OVERLAPPED record and a manual-reset event.
class Overlapped {
 public:
  Overlapped() { record_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() {
    if (record_.hEvent) CloseHandle(record_.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;

  bool ok() const { return record_.hEvent != nullptr; }
  OVERLAPPED* get() { return &record_; }
  HANDLE event() const { return record_.hEvent; }

  // Completes a ReadFile or WriteFile that returned `started`: waits for a pending
  // one (the device's time-outs bound it) and gives its count. 0 or the error code.
  DWORD Finish(HANDLE device, BOOL started, DWORD& count) {
    if (!started) {
      const DWORD err = GetLastError();
      if (err != ERROR_IO_PENDING) return err;
    }
    if (!GetOverlappedResult(device, &record_, &count, TRUE)) return GetLastError();
    return 0;
  }

 private:
  OVERLAPPED record_{};
};

// The device port n opens: \\.\COM<n> ("COM3" and "\\.\COM12" alike: the device
// namespace holds every port number, the plain "COM<n>" alias only those below 10),
// or, as on Linux, the device that RIVO_COM<n> names when it is set (a collector
// line given by its device gets a port number of its own this way).
std::string DevicePath(int n) {
  if (const std::optional<std::string> named = NamedDevice(n)) {
    std::optional<int> other = ComNumberOf(*named);
    if (!other) return *named;
    n = *other;
  }
  return "\\\\.\\COM" + std::to_string(n);
}

class Win32Backend final : public Platform {
 public:
  int Open(const std::string& name, Handle& handle) override {
    handle = kInvalidHandle;
    std::optional<int> n = ComNumberOf(name);
    if (!n) return ERROR_FILE_NOT_FOUND;
    const std::string path = DevicePath(*n);
    // Share mode 0: nobody else, in this process or another, opens the port while we hold it.
    HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    handle = reinterpret_cast<Handle>(device);
    std::lock_guard lock(mu_);
    devices_[handle] = Device{};
    return 0;
  }

  int SetQueueSizes(Handle handle, uint32_t input, uint32_t output) override {
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    return SetupComm(Win32Handle(handle), input, output) ? 0 : LastError();
  }

  int Purge(Handle handle, uint32_t mask) override {
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    // Output is sent, not discarded: everything in the output queue is a frame the
    // control wrote and reported as written (a broadcast is followed at once by the
    // next command's purge). FlushFileBuffers returns once the driver has sent it.
    // Reads and writes finish inside their calls, so there is never one to abort.
    if ((mask & kPurgeTxClear) && !FlushFileBuffers(Win32Handle(handle))) return LastError();
    if ((mask & kPurgeRxClear) && !PurgeComm(Win32Handle(handle), PURGE_RXABORT | PURGE_RXCLEAR)) return LastError();
    return 0;
  }

  int SetTimeouts(Handle handle, const Timeouts& t) override {
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    COMMTIMEOUTS timeouts{t.read_interval, t.read_total_multiplier, t.read_total_constant, t.write_total_multiplier,
                          t.write_total_constant};
    return SetCommTimeouts(Win32Handle(handle), &timeouts) ? 0 : LastError();
  }

  int GetLineState(Handle handle, LineState& state) override {
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(Win32Handle(handle), &dcb)) return LastError();
    {
      // The settings found at the first look are the ones close puts back.
      std::lock_guard lock(mu_);
      auto it = devices_.find(handle);
      if (it != devices_.end() && !it->second.original) it->second.original = dcb;
    }
    state.baud = dcb.BaudRate;
    state.parity = dcb.Parity == ODDPARITY ? 'O' : dcb.Parity == EVENPARITY ? 'E' : 'N';
    state.data_bits = dcb.ByteSize;
    state.stop_bits = dcb.StopBits == TWOSTOPBITS ? 2 : 1;
    return 0;
  }

  // The same settings text, and the same rules for it, as on every system.
  int BuildLineState(const std::string& settings, LineState& state) override {
    return ParseLineSettings(settings, state);
  }

  int SetLineState(Handle handle, const LineState& state) override {
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(Win32Handle(handle), &dcb)) return LastError();
    dcb.BaudRate = state.baud;
    dcb.ByteSize = state.data_bits;
    dcb.Parity = state.parity == 'O' ? ODDPARITY : state.parity == 'E' ? EVENPARITY : NOPARITY;
    dcb.StopBits = state.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fParity = state.parity != 'N';
    // Raw bytes both ways, as the settings text leaves it: no flow control by either
    // hardware line or XON/XOFF (the link drives RTS and DTR itself), no character
    // replaced or dropped, and no error that stops reads until it is cleared.
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(Win32Handle(handle), &dcb) ? 0 : LastError();
  }

  int Close(Handle handle) override {
    std::optional<DCB> original;
    {
      std::lock_guard lock(mu_);
      auto it = devices_.find(handle);
      if (it == devices_.end()) return ERROR_INVALID_HANDLE;
      original = it->second.original;
      devices_.erase(it);
    }
    // Put back what the device had before the link changed it; a device that has
    // gone refuses, which must not keep its handle from being closed.
    if (original) SetCommState(Win32Handle(handle), &*original);
    return CloseHandle(Win32Handle(handle)) ? 0 : LastError();
  }

  int QueryStatus(Handle handle, uint32_t& error_flags, int32_t& waiting) override {
    error_flags = 0;
    waiting = 0;
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(Win32Handle(handle), &errors, &status)) return LastError();
    error_flags = errors;
    waiting = static_cast<int32_t>(status.cbInQue);
    return 0;
  }

  int Read(Handle handle, uint8_t* buffer, size_t capacity, size_t& got) override {
    got = 0;
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    if (capacity == 0) return 0;
    Overlapped io;
    if (!io.ok()) return LastError();
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(capacity, MAXDWORD));
    if (DWORD err = io.Finish(Win32Handle(handle), ReadFile(Win32Handle(handle), buffer, want, nullptr, io.get()), n))
      return static_cast<int>(err);
    got = n;
    return 0;
  }

  int Write(Handle handle, const uint8_t* data, size_t count, size_t& written) override {
    written = 0;
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    while (written < count) {
      Overlapped io;
      if (!io.ok()) return LastError();
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - written, MAXDWORD));
      const BOOL started = WriteFile(Win32Handle(handle), data + written, chunk, nullptr, io.get());
      if (DWORD err = io.Finish(Win32Handle(handle), started, n)) return static_cast<int>(err);
      written += n;
      // The write time-out ran out before the device took the whole frame.
      if (n < chunk) return kErrorTimedOut;
    }
    return 0;
  }

  // Waits until bytes are waiting or `timeout_us` has passed, asleep meanwhile: an
  // overlapped WaitCommEvent for EV_RXCHAR bounded by WaitForSingleObject. The mask is
  // set before the queue is looked at, so a byte that arrives in between still ends
  // the wait (the driver keeps the event until it is waited for). A device that has
  // gone waits out the time and reports nothing, so a caller's loop never spins.
  int WaitForInput(Handle handle, uint32_t timeout_us, bool& ready) override {
    ready = false;
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    HANDLE device = Win32Handle(handle);
    const DWORD ms = static_cast<DWORD>((static_cast<uint64_t>(timeout_us) + 999) / 1000);
    DWORD errors = 0;
    COMSTAT status{};
    Overlapped io;
    if (!io.ok()) return LastError();
    if (!SetCommMask(device, EV_RXCHAR) || !ClearCommError(device, &errors, &status)) {
      Sleep(ms);
      return 0;
    }
    if (status.cbInQue > 0) {
      ready = true;
      return 0;
    }
    DWORD events = 0, n = 0;
    if (!WaitCommEvent(device, &events, io.get())) {
      if (GetLastError() != ERROR_IO_PENDING) {
        Sleep(ms);
        return 0;
      }
      if (WaitForSingleObject(io.event(), ms) != WAIT_OBJECT_0) {
        // Time is up: a new mask ends the pending wait, which must finish before its
        // OVERLAPPED goes out of scope.
        SetCommMask(device, 0);
      }
      GetOverlappedResult(device, io.get(), &n, TRUE);
    }
    if (!ClearCommError(device, &errors, &status)) return 0;
    ready = status.cbInQue > 0;
    return 0;
  }

  // The escape functions are numbered as Win32 numbers them (SETRTS = 3, ...). A
  // pseudo-terminal behind Wine refuses them with ERROR_NOT_SUPPORTED (50).
  int SetModemLine(Handle handle, EscapeFunction function) override {
    if (!Known(handle)) return ERROR_INVALID_HANDLE;
    return EscapeCommFunction(Win32Handle(handle), static_cast<DWORD>(function)) ? 0 : LastError();
  }

  std::string ErrorText(int code) override { return host::SystemErrorText(static_cast<unsigned long>(code)); }

 private:
  struct Device {
    std::optional<DCB> original;
  };

  static int LastError() { return static_cast<int>(GetLastError()); }

  bool Known(Handle handle) {
    std::lock_guard lock(mu_);
    return devices_.count(handle) != 0;
  }

  std::mutex mu_;
  std::map<Handle, Device> devices_;
};

}  // namespace

Platform& DevicePlatform() {
  static Win32Backend backend;
  return backend;
}

}  // namespace rivo::serial
