/*
 * Converts variant arguments the way an automation host does, and renders values as text for error
 * messages. Coerce picks its path by parameter type. Any, byte arrays and text are handled
 * directly. The integer types and Double first go through AsNumber, which reads empty, booleans,
 * the numeric alternatives and numeric text as a double. Describe and TypeName supply the wording
 * of the reasons Coerce writes to `why`.
 */
#include "control/dispatch/coercion.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace rivo::dispatch {

namespace {

// Text to number as a host would take it: surrounding blanks allowed, nothing else.
bool ParseNumber(const std::string& text, double& value) {
  // Only spaces and tabs are trimmed, so a trailing newline stays and makes the parse fail; empty
  // or all-blank text is not a number.
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  const std::string t = text.substr(b, e - b + 1);
  char* end = nullptr;
  errno = 0;
  value = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be consumed and the value finite. Refusing x, n and i letters also
  // rejects hex ("0x10"), "nan" and "inf", which strtod would accept. So " 42 " gives 42, "12abc"
  // fails and "1e3" gives 1000.
  return end == t.c_str() + t.size() && std::isfinite(value) && t.find_first_of("xXnNiI") == std::string::npos;
}

// Any numeric alternative as a double; false for text, byte arrays.
bool AsNumber(const Variant& in, double& value, bool& is_text, std::string& text) {
  is_text = false;
  // Empty counts as 0.
  if (std::holds_alternative<std::monostate>(in)) return value = 0, true;
  // True counts as -1, the automation value of true, so true coerced to a byte overflows while
  // true to Int16 gives -1.
  if (auto* b = std::get_if<bool>(&in)) return value = *b ? -1 : 0, true;
  if (auto* u = std::get_if<uint8_t>(&in)) return value = *u, true;
  if (auto* s = std::get_if<int16_t>(&in)) return value = *s, true;
  if (auto* i = std::get_if<int32_t>(&in)) return value = *i, true;
  if (auto* d = std::get_if<double>(&in)) return value = *d, true;
  if (auto* str = std::get_if<std::string>(&in)) {
    is_text = true;
    text = *str;
    // Text that is not numeric gives false, which Coerce reports as a type mismatch.
    return ParseNumber(*str, value);
  }
  return false;
}

std::string NumberText(double v) {
  char buf[64];
  // Whole values below 1e15 in size print without a decimal point (70000.0 gives "70000"); others
  // use 15 significant digits (2.5 gives "2.5", 1e20 gives "1e+20").
  if (std::nearbyint(v) == v && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

const char* TypeName(VarType type) {
  switch (type) {
    case VarType::Int16: return "a 16-bit integer";
    case VarType::Int32: return "a 32-bit integer";
    case VarType::Byte: return "a byte";
    case VarType::Double: return "a number";
    case VarType::String: return "text";
    case VarType::ByteArray: return "a byte array";
    case VarType::Any: return "any value";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::string Describe(const Variant& v) {
  if (std::holds_alternative<std::monostate>(v)) return "(empty)";
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  // Text is quoted so a message such as "\"abc\" is not a number" shows that the value was text.
  if (auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
  if (auto* bytes = std::get_if<Bytes>(&v)) return "a byte array of " + std::to_string(bytes->size());
  double d = 0;
  bool is_text = false;
  std::string t;
  // Only the numeric alternatives remain here, formatted by NumberText.
  AsNumber(v, d, is_text, t);
  return NumberText(d);
}

DispatchError Coerce(const Variant& in, VarType type, Variant& out, std::string& why) {
  switch (type) {
    case VarType::Any: out = in; return DispatchError::None;
    case VarType::ByteArray:
      if (auto* b = std::get_if<Bytes>(&in)) {
        out = *b;
        return DispatchError::None;
      }
      // Empty becomes an empty byte array rather than a mismatch.
      if (std::holds_alternative<std::monostate>(in)) {
        out = Bytes{};
        return DispatchError::None;
      }
      why = Describe(in) + " is not a byte array";
      return DispatchError::TypeMismatch;
    case VarType::String:
      if (auto* s = std::get_if<std::string>(&in)) {
        out = *s;
        return DispatchError::None;
      }
      if (std::holds_alternative<Bytes>(in)) {
        why = Describe(in) + " is not text";
        return DispatchError::TypeMismatch;
      }
      if (std::holds_alternative<std::monostate>(in)) {
        out = std::string();
        return DispatchError::None;
      }
      if (auto* b = std::get_if<bool>(&in)) {
        out = std::string(*b ? "True" : "False");
        return DispatchError::None;
      }
      // Other numbers become their Describe text: int32 70000 gives "70000", double 0.1 gives
      // "0.1".
      out = Describe(in);
      return DispatchError::None;
    default: break;
  }

  double v = 0;
  bool is_text = false;
  std::string text;
  // Byte arrays and non-numeric text fail here as TypeMismatch, before any range check.
  if (!AsNumber(in, v, is_text, text)) {
    why = Describe(in) + " is not a number";
    return DispatchError::TypeMismatch;
  }
  if (type == VarType::Double) {
    out = v;
    return DispatchError::None;
  }
  // Integers take the nearest whole number, halves to the even neighbour.
  const double whole = std::nearbyint(v);
  double lo = 0, hi = 0;
  switch (type) {
    case VarType::Int16: lo = std::numeric_limits<int16_t>::min(), hi = std::numeric_limits<int16_t>::max(); break;
    case VarType::Int32: lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max(); break;
    // Only Byte reaches the default, since every other type has returned above.
    default: lo = 0, hi = 255; break;
  }
  // The range test uses the rounded value: 255.4 rounds to 255 and fits a byte, 255.5 rounds to
  // 256 and overflows, and 70000 for Int16 gives "70000 does not fit a 16-bit integer".
  if (whole < lo || whole > hi) {
    why = Describe(in) + " does not fit " + TypeName(type);
    return DispatchError::Overflow;
  }
  if (type == VarType::Int16)
    out = static_cast<int16_t>(whole);
  else if (type == VarType::Int32)
    out = static_cast<int32_t>(whole);
  else
    out = static_cast<uint8_t>(whole);
  return DispatchError::None;
}

}  // namespace rivo::dispatch
