// The identities under which the automation object is registered and reached.
#pragma once

#include <windows.h>

namespace rivo::com {

// The class "VOLSTEN.CRivo".
inline constexpr CLSID kClsidCRivo = {0x5c1f7a52, 0x3b6e, 0x4d1a, {0x9e, 0x27, 0x61, 0xa4, 0x0d, 0x8b, 0x3c, 0x15}};
// Its dispatch interface (late-bound members; IDispatch answers to it as well).
inline constexpr IID kDiidCRivo = {0x5c1f7a53, 0x3b6e, 0x4d1a, {0x9e, 0x27, 0x61, 0xa4, 0x0d, 0x8b, 0x3c, 0x15}};

inline constexpr const wchar_t* kProgId = L"VOLSTEN.CRivo";
inline constexpr const wchar_t* kVersionedProgId = L"VOLSTEN.CRivo.1";
inline constexpr const wchar_t* kClassName = L"CRivo";

}  // namespace rivo::com
