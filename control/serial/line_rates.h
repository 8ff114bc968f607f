// The line rates the programs of this project offer for a port: the rate a line
// runs at unless a site says otherwise, and the range a site file or a command line
// may ask for (the named rates of the POSIX table, 50 to 4,000,000 baud). The
// driver decides whether a device can run at a rate when it is set.
#pragma once

namespace rivo::serial {

inline constexpr int kDefaultBaud = 9600;
inline constexpr int kLowestBaud = 50;
inline constexpr int kHighestBaud = 4000000;

}  // namespace rivo::serial
