/*
 * Converts automation VARIANTs to the control's Variant and back, for the arguments, results and
 * by-reference outputs of the dispatch adapter. FromVariant unwraps a VT_BYREF|VT_VARIANT and any
 * by-reference scalar, and maps the natural types directly. It routes other numeric kinds through
 * a double and Number, and reads byte or variant safe arrays with BytesFrom. ToVariant writes each
 * Variant alternative in its natural type, with bytes as a variant array. WriteBack uses ToVariant
 * for variant references and converts to the caller's type for typed references. Text moves
 * between UTF-16 BSTRs and UTF-8 strings through Narrow and Widen.
 */
#include "com/variant_conversion.h"

#include <oleauto.h>

#include <cmath>
#include <cstring>
#include <string>

namespace rivo::com {
namespace {

// Text crosses as UTF-8 inside the control, as on every other system it runs on.
std::string Narrow(const wchar_t* text, UINT length) {
  // WideCharToMultiByte rejects a zero length, so empty text returns early; the first call
  // measures the output and the second fills it.
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

BSTR Widen(const std::string& text) {
  // Empty text still gives a real zero-length BSTR, so a null result in ToVariant means only that
  // allocation failed.
  if (text.empty()) return SysAllocStringLen(L"", 0);
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (out) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, n);
  return out;
}

// A whole number as the narrowest of the control's integer kinds that holds it, so
// the control's own coercion decides about overflow; anything else as a double.
Variant Number(double value) {
  // Example: 3.0 becomes int32 3, while 3.5 and 4294967295.0 stay doubles. NaN never equals
  // itself, so it stays a double.
  if (std::nearbyint(value) == value && value >= -2147483648.0 && value <= 2147483647.0)
    return static_cast<int32_t>(value);
  return value;
}

// One dimension of numbers 0..255 (bytes, or variants holding numbers) as bytes.
HRESULT BytesFrom(SAFEARRAY* array, VARTYPE element, Bytes& out) {
  // A null array reads as no bytes.
  if (!array) return (out.clear(), S_OK);
  if (SafeArrayGetDim(array) != 1) return DISP_E_TYPEMISMATCH;
  // The bounds are inclusive: an array with bounds 1..3 yields three bytes in index order.
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(array, 1, &lo);
  SafeArrayGetUBound(array, 1, &hi);
  out.clear();
  for (LONG i = lo; i <= hi; ++i) {
    if (element == VT_UI1) {
      uint8_t b = 0;
      if (FAILED(SafeArrayGetElement(array, &i, &b))) return DISP_E_TYPEMISMATCH;
      out.push_back(b);
      continue;
    }
    VARIANT item;
    VariantInit(&item);
    if (FAILED(SafeArrayGetElement(array, &i, &item))) return DISP_E_TYPEMISMATCH;
    VARIANT number;
    VariantInit(&number);
    // Each variant element goes through VT_I4, so a text "12" or a 12.0 converts; a result outside
    // 0..255 is reported as overflow, not as a mismatch.
    const HRESULT hr = VariantChangeType(&number, &item, 0, VT_I4);
    VariantClear(&item);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    if (number.lVal < 0 || number.lVal > 255) return DISP_E_OVERFLOW;
    out.push_back(static_cast<uint8_t>(number.lVal));
  }
  return S_OK;
}

SAFEARRAY* ByteArray(const Bytes& bytes) {
  // The lower bound is 0; an empty vector still gives a valid zero-length array.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return nullptr;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  return array;
}

// Each byte is stored as a VT_UI1 variant inside a variant array.
SAFEARRAY* VariantArray(const Bytes& bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return nullptr;
  for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_UI1;
    item.bVal = bytes[static_cast<size_t>(i)];
    SafeArrayPutElement(array, &i, &item);
  }
  return array;
}

}  // namespace

HRESULT FromVariant(const VARIANT& in, Variant& out) {
  const VARIANT* v = &in;
  // The outer VT_BYREF|VT_VARIANT is unwrapped, and its target is then handled like a direct
  // argument.
  if (in.vt == (VT_BYREF | VT_VARIANT)) {
    if (!in.pvarVal) return DISP_E_TYPEMISMATCH;
    v = in.pvarVal;
  }
  VARIANT plain;  // a by-reference scalar read through its reference
  VariantInit(&plain);
  // By-reference scalars are copied with VariantCopyInd so the switch reads plain fields. Arrays
  // keep their reference and are read through pparray below. plain is cleared at the end on every
  // path.
  if ((v->vt & VT_BYREF) && !(v->vt & VT_ARRAY)) {
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(v)))) return DISP_E_TYPEMISMATCH;
    v = &plain;
  }
  HRESULT hr = S_OK;
  // Masking VT_BYREF lets a by-reference array match the two array cases.
  switch (v->vt & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL: out = std::monostate{}; break;
    // Any nonzero VARIANT_BOOL counts as true.
    case VT_BOOL: out = v->boolVal != VARIANT_FALSE; break;
    case VT_UI1: out = v->bVal; break;
    case VT_I2: out = v->iVal; break;
    case VT_I4: out = static_cast<int32_t>(v->lVal); break;
    case VT_R8: out = v->dblVal; break;
    // The length comes from SysStringLen, so embedded nulls survive.
    case VT_BSTR: out = Narrow(v->bstrVal, SysStringLen(v->bstrVal)); break;
    case VT_ARRAY | VT_UI1:
    case VT_ARRAY | VT_VARIANT: {
      SAFEARRAY* array = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
      Bytes bytes;
      // VT_TYPEMASK strips VT_ARRAY and VT_BYREF, leaving VT_UI1 or VT_VARIANT to choose how the
      // elements are read.
      hr = BytesFrom(array, static_cast<VARTYPE>(v->vt & VT_TYPEMASK), bytes);
      if (SUCCEEDED(hr)) out = std::move(bytes);
      break;
    }
    case VT_I1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_CY:
    case VT_DECIMAL:
    // Example: a VT_I8 of 5 becomes 5.0 and then int32 5, and a VT_UI4 of 4000000000 stays a
    // double. A value VT_R8 cannot take is reported as overflow.
    case VT_DATE: {
      VARIANT number;
      VariantInit(&number);
      hr = VariantChangeType(&number, const_cast<VARIANT*>(v), 0, VT_R8);
      if (SUCCEEDED(hr))
        out = Number(number.dblVal);
      else
        hr = DISP_E_OVERFLOW;
      break;
    }
    default: hr = DISP_E_TYPEMISMATCH; break;  // objects, errors, other arrays
  }
  VariantClear(&plain);
  return hr;
}

HRESULT ToVariant(const Variant& value, VARIANT& out) {
  // Clearing first frees any BSTR or array that out held before it is overwritten.
  VariantClear(&out);
  if (std::holds_alternative<std::monostate>(value)) {
    out.vt = VT_EMPTY;
  } else if (auto* b = std::get_if<bool>(&value)) {
    out.vt = VT_BOOL;
    out.boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (auto* u = std::get_if<uint8_t>(&value)) {
    out.vt = VT_UI1;
    out.bVal = *u;
  } else if (auto* s = std::get_if<int16_t>(&value)) {
    out.vt = VT_I2;
    out.iVal = *s;
  } else if (auto* i = std::get_if<int32_t>(&value)) {
    out.vt = VT_I4;
    out.lVal = *i;
  } else if (auto* d = std::get_if<double>(&value)) {
    out.vt = VT_R8;
    out.dblVal = *d;
  } else if (auto* text = std::get_if<std::string>(&value)) {
    // vt is set only after the allocation succeeds, so a failed write leaves out as VT_EMPTY.
    out.bstrVal = Widen(*text);
    if (!out.bstrVal) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
  } else if (auto* bytes = std::get_if<Bytes>(&value)) {
    out.parray = VariantArray(*bytes);
    if (!out.parray) return E_OUTOFMEMORY;
    out.vt = VT_ARRAY | VT_VARIANT;
  }
  return S_OK;
}

HRESULT WriteBack(const Variant& value, VARIANT& arg) {
  // Only references have somewhere to write.
  if (!(arg.vt & VT_BYREF)) return S_OK;
  if (arg.vt == (VT_BYREF | VT_VARIANT)) {
    if (!arg.pvarVal) return S_OK;
    VARIANT& target = *arg.pvarVal;
    // A variable that already held a VT_UI1 array keeps that type; any other target gets
    // ToVariant's variant array.
    if (auto* bytes = std::get_if<Bytes>(&value); bytes && target.vt == (VT_ARRAY | VT_UI1)) {
      SAFEARRAY* array = ByteArray(*bytes);
      if (!array) return E_OUTOFMEMORY;
      VariantClear(&target);
      target.vt = VT_ARRAY | VT_UI1;
      target.parray = array;
      return S_OK;
    }
    return ToVariant(value, target);
  }
  // A typed reference (VB's "ByRef x As Long"): the value converted to that type.
  if (arg.vt == (VT_BYREF | VT_ARRAY | VT_UI1)) {
    const Bytes* bytes = std::get_if<Bytes>(&value);
    if (!bytes || !arg.pparray) return DISP_E_TYPEMISMATCH;
    SAFEARRAY* array = ByteArray(*bytes);
    if (!array) return E_OUTOFMEMORY;
    // The caller's old array is destroyed before its slot takes the new one.
    if (*arg.pparray) SafeArrayDestroy(*arg.pparray);
    *arg.pparray = array;
    return S_OK;
  }
  VARIANT natural, converted;
  VariantInit(&natural);
  VariantInit(&converted);
  HRESULT hr = ToVariant(value, natural);
  // Example: an int32 written to a VT_I2 reference becomes VT_I2. A value above 32767 fails here
  // with VariantChangeType's error, and the caller's variable is left unchanged.
  if (SUCCEEDED(hr)) hr = VariantChangeType(&converted, &natural, 0, static_cast<VARTYPE>(arg.vt & ~VT_BYREF));
  if (SUCCEEDED(hr)) {
    switch (arg.vt & ~VT_BYREF) {
      case VT_UI1: *arg.pbVal = converted.bVal; break;
      case VT_I2: *arg.piVal = converted.iVal; break;
      case VT_I4: *arg.plVal = converted.lVal; break;
      case VT_R8: *arg.pdblVal = converted.dblVal; break;
      case VT_BOOL: *arg.pboolVal = converted.boolVal; break;
      case VT_BSTR:
        SysFreeString(*arg.pbstrVal);
        *arg.pbstrVal = converted.bstrVal;
        converted.vt = VT_EMPTY;  // ownership moved to the caller's variable
        break;
      // Typed references of any other kind are refused.
      default: hr = DISP_E_TYPEMISMATCH; break;
    }
  }
  VariantClear(&natural);
  VariantClear(&converted);
  return hr;
}

}  // namespace rivo::com
