// The serial link: the control's only way to the line of water controllers.
//
// Ports are addressed by number (1..255) in one process-wide table. Every routine
// returns a 32-bit integer and never throws; a failure is kept in the calling
// thread's error record (the last failure of any port on that thread; a success
// never clears it), so parallel lines never read each other's reasons, whose text CommGetError
// composes as
//   "Error (" Code "): " Function " - " Message
// Function names the routine and the platform step that failed, e.g.
// "CommOpen (SetCommState)"; Code is the system's errno and Message its text, or
// -1 and "Port in use." for an open of a port that is open already. A port number
// outside 1..255 is refused by every routine: Function is the bare routine name
// ("CommRead"), Code kPortOutOfRange and Message "port number N is outside 1..255".
//
// Nothing here touches the operating system directly: every step goes through the
// backend of control/serial/platform.h (termios unless a test installs another).
// With RIVO_TRACE set, each frame written or read is logged (frame_trace.h).
//
// The table and the error record are guarded by a mutex, so different ports may be
// driven from different threads; one port is still one caller at a time.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace rivo::serial {

// Line selectors of CommSetLine.
inline constexpr int16_t LINE_BREAK = 1;
inline constexpr int16_t LINE_DTR = 2;
inline constexpr int16_t LINE_RTS = 3;

// Code of the error record for a port number outside 1..255, distinct from the code
// of a rejected settings text: ERANGE on POSIX systems, ERROR_INVALID_INDEX on Windows.
extern const int32_t kPortOutOfRange;

// Opens port n on the device `name` ("COM3", "\\.\COM12": resolved to a device path
// through RIVO_COM<n>, else /dev/ttyS<n-1>; RIVO_COM<n> may also be a device
// server's address, tcp://HOST:PORT or rfc2217://HOST:PORT, network_platform.h)
// and configures it from `settings` ("baud=9600 parity=N data=8 stop=1"). 0 on success, -1 when the port is open
// already, else the errno of the failed step. A port whose configuration failed
// stays open until CommClose (a second open answers "Port in use."); a device that
// could not be opened leaves the port closed. The device is opened exclusively: a
// second open of the same device, from any port number or process, fails (EBUSY).
int32_t CommOpen(int port, const std::string& name, const std::string& settings);

// 0 when closed or not open; else the errno of the failed close. The device's line
// settings are put back as they were before CommOpen. The handle is released even
// when the close reports a failure, so the port is closed in either case.
int32_t CommClose(int port);

// Discards both queues. 0 on success, else the errno (EBADF for a port not open).
int32_t CommFlush(int port);

// Lets the host's message queue run once, then takes exactly the bytes that are
// waiting, without blocking; a byte taken off the line is always counted. Returns
// their count (0 when nothing waits: `data` is then left as it was), or -1 on
// failure. On a read `data` is replaced by an array of count + 1 elements: the
// bytes at 0..count-1 and one 0 after them. `size` is the requested size; it
// neither limits the read nor changes.
int32_t CommRead(int port, std::vector<uint8_t>& data, int32_t& size);

// Writes the whole array, then lets the host's message queue run once, and ten more
// times after a successful write. The count written, or -1 on failure. A write is
// bounded by the port's write time-out, 1 s per byte: a device that does not take
// the frame in time fails it as "CommWrite (WriteFile)" (kErrorTimedOut), and the port
// stays open and usable.
int32_t CommWrite(int port, const std::vector<uint8_t>& data);

// Raises (state true) or lowers a modem line: LINE_RTS, LINE_DTR or LINE_BREAK.
// 0 on success, else the errno (ENOTTY on a pseudo-terminal, which has no modem
// lines; EINVAL for another selector, with nothing done). A failure leaves the port open.
int32_t CommSetLine(int port, int16_t line, bool state);

// Waits up to `seconds` for input on the port without using the processor: 1 as
// soon as bytes are waiting, 0 when the time passed with none, -1 on failure
// ("CommWaitInput (WaitCommEvent)" in the error record). Does not pump messages;
// callers wait in short slices and pump between them.
int32_t CommWaitInput(int port, double seconds);

// What the timing of a port's line is made of: the time one character takes on
// the wire at its rate and framing, and how long the device may hold received
// bytes before they can be read (both in seconds). Zeros for a port not open.
struct LineTiming {
  double character = 0;
  double input_latency = 0;
};
LineTiming CommLineTiming(int port);

// True when port n's device can no longer be reached: a device server whose
// connection dropped and could not be made again (a device file that vanished is
// told by its path). False for a port not open.
bool CommDeviceGone(int port);

// Composes the error record's text into `text` and returns its Code.
int32_t CommGetError(std::string& text);

}  // namespace rivo::serial
