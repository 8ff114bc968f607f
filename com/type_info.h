// Type information for hosts that ask (IDispatch::GetTypeInfo): every member of the
// control's dispatch table with its identifier, name, kind and parameters, built by
// the system (CreateDispTypeInfo) from that table, so it cannot disagree with it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <vector>

#include "control/dispatch/dispatch.h"

namespace rivo::com {

// A new reference to the type information of `members`, or an error.
HRESULT CreateTypeInfo(const std::vector<MemberInfo>& members, ITypeInfo** out);

}  // namespace rivo::com
