// The control's members as the dispatch interface lists and calls them.
#pragma once

#include <functional>
#include <vector>

#include "control/dispatch/dispatch.h"
#include "control/rivo.h"

namespace rivo::dispatch {

// Arguments arrive coerced to the parameter types; a thunk writes by-reference
// parameters back into them and returns the member's value.
using Thunk = std::function<Variant(CRivo& control, std::vector<Variant>& args)>;

struct Member {
  MemberInfo info;
  Thunk call;  // method, or a property's get
  Thunk put;   // a writable property's put (args[0] is the value)
};

// Every member in slot order.
const std::vector<Member>& Members();

}  // namespace rivo::dispatch
