// `rivo exec`: one control, driven by JSON lines.
//
// Each input line is a JSON array: the member name, then its arguments in order.
//   ["OpenComm", 3, 9600]      ["GetOneRecord", 3, 1, 300, ""]
//   ["Delaytime"]  (get)       ["Delaytime", 2]  (put)
// Blank lines and lines starting with '#' are skipped. Each call writes one line:
//   {"result": R, "args": [... after the call ...], "ms": elapsed}
// or {"error": "..."} for a dispatch error or a malformed line; the run goes on.
#pragma once

#include <iosfwd>
#include <string>

#include "control/dispatch/dispatch.h"

namespace rivo::cli {

// The answer line for one input line, or "" for a line that is skipped.
std::string ExecLine(DispatchObject& control, const std::string& line);

// Runs every line of `in`; returns 0, or 1 when `in` could not be read.
int RunExec(DispatchObject& control, std::istream& in, std::ostream& out);

}  // namespace rivo::cli
