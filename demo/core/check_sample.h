// The "chkTest" button's sample: the XOR and sum check bytes over a fixed frame text,
// computed locally so an operator can compare them with a line trace.
#pragma once

#include <QString>

namespace tapbench {

inline constexpr const char* kCheckSampleFrame = "96 34 55 88 0B FF 4B 02 00 0C";

// "ucXor:" x "-- ucSum:" (x + s), in upper-case hexadecimal without leading zeros,
// where x is the XOR and s the sum modulo 256 of the blank-separated hex bytes.
QString CheckSampleText(const QString& frame_text = kCheckSampleFrame);

}  // namespace tapbench
