// The routines of the serial link. Each runs its steps in a fixed order over the
// platform backend and stops at the first failure, which it records with the
// step's name; the texts of the error record are part of the interface.

#include "control/serial/comm.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>

#include "control/host/host_seams.h"
#include "control/host/time_units.h"
#include "control/serial/comm_error.h"
#include "control/serial/frame_trace.h"
#include "control/serial/platform.h"
#include "control/serial/port_table.h"
#include "control/serial/system_errors.h"

namespace rivo::serial {
namespace {

constexpr uint32_t kQueueSize = 1024;
// No limit between bytes, 1 s for a whole read, 1 s per byte written.
constexpr Timeouts kTimeouts{0xFFFFFFFFu, 0, 1000, 1000, 0};
// Pumps after a successful write, so the host's window catches up while the
// machine is still answering.
constexpr int kPumpsAfterWrite = 10;
// An hour: the longest single wait for input (the backends take microseconds in 32 bits).
constexpr int64_t kLongestWaitUs = 3'600'000'000;

// An exception out of a backend (or out of memory) is an internal fault of the
// routine, recorded under its bare name; the routine's locks are released by then.
int32_t RecordFault(const char* routine) {
  int code = kErrorInternal;
  std::string message;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    code = kErrorOutOfMemory;
    message = ApiErrorText(kErrorOutOfMemory);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unexpected fault";
  }
  try {
    CommLock lock(CommMutex());
    return CommSetFault(lock, routine, code, message);
  } catch (...) {
    return code;
  }
}

int32_t Open(int port, const std::string& name, const std::string& settings) {
  CommLock lock(CommMutex());
  if (!IsPortNumber(port)) return CommSetBadPort(lock, "CommOpen", port);
  CommPort& p = PortRecord(lock, port);
  if (p.open) return CommSetPortInUse(lock);

  Platform& os = CurrentPlatform();
  Handle handle = kInvalidHandle;
  int err = os.Open(name, handle);
  p.handle = err == 0 ? handle : kInvalidHandle;
  if (err) return CommSetErr(lock, err, "CommOpen (CreateFile)");
  // Open from here on, even if configuring fails: the device is held until CommClose.
  p.open = true;
  if ((err = os.SetQueueSizes(handle, kQueueSize, kQueueSize))) return CommSetErr(lock, err, "CommOpen (SetupComm)");
  if ((err = os.Purge(handle, kPurgeAll))) return CommSetErr(lock, err, "CommOpen (PurgeComm)");
  if ((err = os.SetTimeouts(handle, kTimeouts))) return CommSetErr(lock, err, "CommOpen (SetCommTimeouts)");
  if ((err = os.GetLineState(handle, p.dcb))) return CommSetErr(lock, err, "CommOpen (GetCommState)");
  if ((err = os.BuildLineState(settings, p.dcb))) return CommSetErr(lock, err, "CommOpen (BuildCommDCB)");
  if ((err = os.SetLineState(handle, p.dcb))) return CommSetErr(lock, err, "CommOpen (SetCommState)");
  return 0;
}

int32_t Close(int port) {
  CommLock lock(CommMutex());
  if (!IsPortNumber(port)) return CommSetBadPort(lock, "CommClose", port);
  CommPort& p = PortRecord(lock, port);
  if (!p.open) return 0;
  int err = CurrentPlatform().Close(p.handle);
  // The handle is released even when the close reports a failure. Keeping the port
  // open would strand it: every later close would fail on a dead handle, and the
  // number could by then name another device.
  p.open = false;
  p.handle = kInvalidHandle;
  if (err) return CommSetErr(lock, err, "CommClose (CloseHandle)");
  return 0;
}

int32_t Flush(int port) {
  CommLock lock(CommMutex());
  if (!IsPortNumber(port)) return CommSetBadPort(lock, "CommFlush", port);
  // Purges the stored handle whether or not the port is open; a port never opened
  // holds no handle and fails here.
  if (int err = CurrentPlatform().Purge(PortRecord(lock, port).handle, kPurgeAll))
    return CommSetErr(lock, err, "CommFlush (PurgeComm)");
  return 0;
}

// The handle of a port for a read or write, which run without the lock so that one
// port's I/O never holds up another's. -1 and a recorded fault for a bad number.
bool HandleOf(int port, const char* routine, Handle& handle) {
  CommLock lock(CommMutex());
  if (!IsPortNumber(port)) {
    CommSetBadPort(lock, routine, port);
    return false;
  }
  handle = PortRecord(lock, port).handle;
  return true;
}

int32_t Read(int port, std::vector<uint8_t>& data) {
  host::PumpMessages();
  Handle handle = kInvalidHandle;
  if (!HandleOf(port, "CommRead", handle)) return -1;
  Platform& os = CurrentPlatform();

  uint32_t flags = 0;
  int32_t waiting = 0;
  if (int err = os.QueryStatus(handle, flags, waiting)) {
    CommLock lock(CommMutex());
    CommSetErr(lock, err, "CommRead (ClearCommError)");
    return -1;
  }
  if (waiting <= 0) return 0;

  // Exactly the bytes counted as waiting, into an array one longer: asking for more
  // could take bytes that arrived after the count, which would then either land
  // beyond the array or be dropped uncounted. Later bytes wait for the next read.
  std::vector<uint8_t> fresh(static_cast<size_t>(waiting) + 1, 0);
  size_t got = 0;
  if (int err = os.Read(handle, fresh.data(), static_cast<size_t>(waiting), got)) {
    CommLock lock(CommMutex());
    CommSetErrComm(lock, err, "CommRead (ReadFile)", handle);
    return -1;
  }
  // A device that vanished reads as end of file: nothing came, the caller's array stays.
  if (got == 0) return 0;
  fresh.resize(got + 1);  // the bytes, then one 0
  data = std::move(fresh);
  TraceFrame(port, Direction::Rx, data.data(), got);
  return static_cast<int32_t>(got);
}

int32_t Write(int port, const std::vector<uint8_t>& data) {
  Handle handle = kInvalidHandle;
  if (!HandleOf(port, "CommWrite", handle)) return -1;
  size_t written = 0;
  int err = CurrentPlatform().Write(handle, data.data(), data.size(), written);
  // A short count without an error is a write time-out on some backends; half a
  // frame is no frame.
  if (err == 0 && written < data.size()) err = kErrorTimedOut;
  host::PumpMessages();
  if (err) {
    CommLock lock(CommMutex());
    CommSetErrComm(lock, err, "CommWrite (WriteFile)", handle);
    return -1;
  }
  TraceFrame(port, Direction::Tx, data.data(), written);
  for (int i = 0; i < kPumpsAfterWrite; ++i) host::PumpMessages();
  return static_cast<int32_t>(written);
}

int32_t WaitInput(int port, double seconds) {
  Handle handle = kInvalidHandle;
  if (!HandleOf(port, "CommWaitInput", handle)) return -1;
  const int64_t us = std::min<int64_t>(host::Microseconds(seconds), kLongestWaitUs);
  bool ready = false;
  if (int err = CurrentPlatform().WaitForInput(handle, static_cast<uint32_t>(us), ready)) {
    CommLock lock(CommMutex());
    CommSetErr(lock, err, "CommWaitInput (WaitCommEvent)");
    return -1;
  }
  return ready ? 1 : 0;
}

LineTiming Timing(int port) {
  LineState line;
  Handle handle = kInvalidHandle;
  {
    CommLock lock(CommMutex());
    if (!IsPortNumber(port) || !PortRecord(lock, port).open) return {};
    line = PortRecord(lock, port).dcb;
    handle = PortRecord(lock, port).handle;
  }
  LineTiming t;
  // Start bit, data bits, parity bit, stop bits.
  const int bits = 1 + line.data_bits + (line.parity == 'N' ? 0 : 1) + line.stop_bits;
  t.character = line.baud > 0 ? bits / static_cast<double>(line.baud) : 0;
  t.input_latency = CurrentPlatform().InputLatencyUs(handle) / 1e6;
  return t;
}

int32_t SetLine(int port, int16_t line, bool state) {
  CommLock lock(CommMutex());
  if (!IsPortNumber(port)) return CommSetBadPort(lock, "CommSetLine", port);
  EscapeFunction function;
  switch (line) {
    case LINE_BREAK: function = state ? EscapeFunction::SetBreak : EscapeFunction::ClrBreak; break;
    case LINE_DTR: function = state ? EscapeFunction::SetDtr : EscapeFunction::ClrDtr; break;
    case LINE_RTS: function = state ? EscapeFunction::SetRts : EscapeFunction::ClrRts; break;
    default:
      // No such line: refused without touching the device.
      return CommSetErr(lock, kErrorInvalidArgument, "CommSetLine (EscapeCommFunction)");
  }
  if (int err = CurrentPlatform().SetModemLine(PortRecord(lock, port).handle, function))
    return CommSetErr(lock, err, "CommSetLine (EscapeCommFunction)");
  return 0;
}

}  // namespace

int32_t CommOpen(int port, const std::string& name, const std::string& settings) {
  try {
    return Open(port, name, settings);
  } catch (...) {
    return RecordFault("CommOpen");
  }
}

int32_t CommClose(int port) {
  try {
    return Close(port);
  } catch (...) {
    return RecordFault("CommClose");
  }
}

int32_t CommFlush(int port) {
  try {
    return Flush(port);
  } catch (...) {
    return RecordFault("CommFlush");
  }
}

int32_t CommRead(int port, std::vector<uint8_t>& data, int32_t& /*size*/) {
  try {
    return Read(port, data);
  } catch (...) {
    RecordFault("CommRead");
    return -1;
  }
}

int32_t CommWrite(int port, const std::vector<uint8_t>& data) {
  try {
    return Write(port, data);
  } catch (...) {
    RecordFault("CommWrite");
    return -1;
  }
}

int32_t CommWaitInput(int port, double seconds) {
  try {
    return WaitInput(port, seconds);
  } catch (...) {
    RecordFault("CommWaitInput");
    return -1;
  }
}

bool CommDeviceGone(int port) {
  try {
    Handle handle = kInvalidHandle;
    {
      CommLock lock(CommMutex());
      if (!IsPortNumber(port) || !PortRecord(lock, port).open) return false;
      handle = PortRecord(lock, port).handle;
    }
    return CurrentPlatform().Gone(handle);
  } catch (...) {
    return false;
  }
}

LineTiming CommLineTiming(int port) {
  try {
    return Timing(port);
  } catch (...) {
    return {};
  }
}

int32_t CommSetLine(int port, int16_t line, bool state) {
  try {
    return SetLine(port, line, state);
  } catch (...) {
    return RecordFault("CommSetLine");
  }
}

}  // namespace rivo::serial
