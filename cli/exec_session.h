// `rivo exec`: one control, driven by JSON lines.
//
// Each input line is a JSON array: the member name, then its arguments in order.
//   ["OpenComm", 3, 9600]      ["GetOneRecord", 3, 1, 300, ""]
//   ["Delaytime"]  (get)       ["Delaytime", 2]  (put)
// Blank lines and lines starting with '#' are skipped. Each call writes one line:
//   {"result": R, "args": [... after the call ...], "ms": elapsed}
// or {"error": "..."} for a dispatch error or a malformed line; the run goes on.
//
// Input is not trusted: a line that is not UTF-8, holds a NUL byte, nests deeper
// than kMaxNesting, carries a number no member can take, or is longer than the
// line limit is refused with one short error line (never an echo of the whole
// line), and nothing of it reaches the control.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "control/dispatch/dispatch.h"

namespace rivo::cli {

// A call is an array of values and byte arrays: two levels. Deeper nesting is
// refused before anything walks it, so no nesting can exhaust the stack.
inline constexpr int kMaxNesting = 8;

struct ExecOptions {
  // Longest input line taken, newline excluded. A longer line is answered with one
  // error and skipped up to its newline without being held in memory.
  size_t max_line_bytes = size_t{1} << 20;
};

// The answer line for one input line, or "" for a line that is skipped.
std::string ExecLine(DispatchObject& control, const std::string& line);

// Runs every line of `in`; returns 0, or 1 when `in` could not be read.
int RunExec(DispatchObject& control, std::istream& in, std::ostream& out, const ExecOptions& options = {});

}  // namespace rivo::cli
