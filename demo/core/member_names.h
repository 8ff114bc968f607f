// Member names by identifier, for the status bar and messages.
#pragma once

#include <QString>
#include <optional>

#include "control/dispatch/dispatch.h"

namespace tapbench {

QString MemberName(rivo::DispId id);

// A numeric variant's value (a number of any width, or text that is a number).
std::optional<double> VariantNumber(const rivo::Variant& v);

}  // namespace tapbench
