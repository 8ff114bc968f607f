// The serial link: the control's only way to the line of water controllers.
//
// Ports are addressed by number (1..255) in one process-wide table. Every routine
// returns a 32-bit integer and never throws; a failure is kept in one error record
// (the last failure of any port) whose text CommGetError composes as
//   "Error (" Code "): " Function " - " Message
// Function names the routine and the platform step that failed, e.g.
// "CommOpen (SetCommState)"; Code is the system's errno (or -1 for "Port in use.").
//
// The table and the error record are guarded by a mutex, so different ports may be
// driven from different threads; one port is still one caller at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rivo::serial {

// Line selectors of CommSetLine.
inline constexpr int16_t LINE_BREAK = 1;
inline constexpr int16_t LINE_DTR = 2;
inline constexpr int16_t LINE_RTS = 3;

// Opens port n on the device `name` ("COM3", "\\.\COM12": resolved to a device path
// through RIVO_COM<n>, else /dev/ttyS<n-1>) and configures it from `settings`
// ("baud=9600 parity=N data=8 stop=1"). 0 on success, -1 when the port is open
// already, else the errno of the failed step. A port whose configuration failed
// stays open until CommClose.
int32_t CommOpen(int port, const std::string& name, const std::string& settings);

// 0 when closed or not open; else the errno of the failed close.
int32_t CommClose(int port);

// Discards both queues. 0 on success, else the errno.
int32_t CommFlush(int port);

// Takes exactly the bytes that are waiting, without blocking. Returns their count
// (0 when nothing waits: `data` is then left as it was), or -1 on failure. On a
// read `data` is replaced by an array of count + 1 elements: the bytes at 0..count-1
// and one 0 after them. `size` is the requested size; it does not limit the read.
int32_t CommRead(int port, std::vector<uint8_t>& data, int32_t& size);

// Writes the whole array. The count written, or -1 on failure.
int32_t CommWrite(int port, const std::vector<uint8_t>& data);

// Raises (state true) or lowers a modem line. 0 on success, else the errno.
int32_t CommSetLine(int port, int16_t line, bool state);

// Composes the error record's text into `text` and returns its Code.
int32_t CommGetError(std::string& text);

}  // namespace rivo::serial
