// Per-port link settings on the command line of `rivo exec`:
//   --fast N      fast exchanges on port N        (sets RIVO_COM<N>_FAST=1)
//   --echo N      echo suppression on port N      (sets RIVO_COM<N>_ECHO=1)
//   --gap N=MS    frame gap of port N in ms       (sets RIVO_COM<N>_GAP_MS=MS)
//   --frame-check N=on|off|auto                   (sets RIVO_COM<N>_FRAME_CHECK=1|2|3)
//   --device N=DEVICE  the device of port N       (sets RIVO_COM<N>=DEVICE): a path,
//                 or a device server's address, tcp://HOST:PORT or rfc2217://HOST:PORT
// They set the environment variables named, which every control of the process
// reads for that port (control/protocol/exchange_mode.h), so a script and a tool
// started with those variables behave alike.
#pragma once

#include <string>
#include <vector>

namespace rivo::cli {

// Applies every option of `args`. "" on success; else what is wrong with the
// first bad option, and nothing at all is set.
std::string ApplyPortOptions(const std::vector<std::string>& args);

}  // namespace rivo::cli
