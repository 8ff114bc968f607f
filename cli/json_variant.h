// JSON values as dispatch arguments and back.
//   numbers -> 32-bit integers (or doubles when fractional or too large), strings,
//   booleans, null -> empty, arrays of numbers 0..255 -> byte arrays.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "control/dispatch/dispatch.h"
#include "control/variant.h"

namespace rivo::cli {

// Why a JSON value cannot be an argument: Overflow (an integer beyond what any
// parameter takes) or TypeMismatch (an object, or an array holding something other
// than numbers 0..255), with the reason.
struct ArgumentError {
  DispatchError kind = DispatchError::TypeMismatch;
  std::string why;
};

// nullopt, with `error` filled, for a JSON value no argument can be.
std::optional<Variant> ToVariant(const nlohmann::json& value, ArgumentError& error);

nlohmann::json ToJson(const Variant& value);

// A value as text for an error message, cut to a few dozen characters: a message
// never carries a whole hostile input.
std::string Excerpt(const std::string& text);

}  // namespace rivo::cli
