// Automation-style coercion of a variant argument to a parameter type.
#pragma once

#include <string>

#include "control/dispatch/dispatch.h"

namespace rivo::dispatch {

// Converts `in` to `type` into `out`. On failure returns Overflow (a number that does
// not fit) or TypeMismatch (a value of the wrong kind) and a reason in `why`.
DispatchError Coerce(const Variant& in, VarType type, Variant& out, std::string& why);

// The value as text, for messages: 70000, "abc", [1,2,3].
std::string Describe(const Variant& v);

const char* TypeName(VarType type);

}  // namespace rivo::dispatch
