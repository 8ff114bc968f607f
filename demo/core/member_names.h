// Member names by identifier, for the status bar and messages, as the control's type
// information lists them (members appended to the control are named without a change here).
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "control/dispatch/dispatch.h"

namespace tapbench {

// The name of member `id` in `type_info`; "member N" when it lists no such member.
QString MemberName(const std::vector<rivo::MemberInfo>& type_info, rivo::DispId id);

// A numeric variant's value (a number of any width, or text that is a number).
std::optional<double> VariantNumber(const rivo::Variant& v);

}  // namespace tapbench
