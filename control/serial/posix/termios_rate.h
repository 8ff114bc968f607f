// Line rates through Linux's arbitrary-rate interface (termios2 with BOTHER), so
// that any rate the driver takes can be set, 14400 and 56000 as well as 9600. This
// is the link's one table of rates: the settings text takes any rate, and the
// driver is the one to refuse it.
// Kept apart because <asm/termbits.h> and <termios.h> cannot share a file.
#pragma once

#include <cstdint>

namespace rivo::serial {

// Sets input and output rate of the tty `fd` to `baud`, leaving every other
// setting as it is. 0, or the errno; EINVAL when the driver took another rate
// than asked for (more than 2% off, beyond what a UART's receiver tolerates).
int SetTermiosRate(int fd, uint32_t baud);

// The output rate of the tty `fd` in bits per second.
int GetTermiosRate(int fd, uint32_t& baud);

}  // namespace rivo::serial
