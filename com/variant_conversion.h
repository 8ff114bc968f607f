// Automation VARIANTs to the control's variants and back.
//
// Arguments: a by-reference VARIANT (VT_BYREF | t, as VBScript passes every variable
// with VT_BYREF | VT_VARIANT) is read through its reference. Results and by-reference
// outputs are written in the control's natural types: 16-bit VT_I2, 32-bit VT_I4,
// byte VT_UI1, number VT_R8, text VT_BSTR. A byte array is written as the caller
// passed its variable: a VT_UI1 array stays one; anything else (empty, a variant
// array) receives an array of variants holding bytes, which every script language
// can index.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "control/variant.h"

namespace rivo::com {

// S_OK, or DISP_E_TYPEMISMATCH for a value the control has no counterpart for (an
// object, a multi-dimensional array, an array element that is not a number).
HRESULT FromVariant(const VARIANT& in, Variant& out);

// Writes `value` into `out` (which must be initialised; its old content is cleared).
HRESULT ToVariant(const Variant& value, VARIANT& out);

// Writes a by-reference output back through the reference of `arg`. An argument
// passed by value is left alone: there is nothing to write into.
HRESULT WriteBack(const Variant& value, VARIANT& arg);

}  // namespace rivo::com
