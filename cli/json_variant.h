// JSON values as dispatch arguments and back.
//   numbers -> 32-bit integers (or doubles when fractional or too large), strings,
//   booleans, null -> empty, arrays of numbers 0..255 -> byte arrays.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "control/variant.h"

namespace rivo::cli {

// nullopt (with a reason) for a JSON value no argument can be: an object, or an
// array holding something other than numbers 0..255.
std::optional<Variant> ToVariant(const nlohmann::json& value, std::string& why);

nlohmann::json ToJson(const Variant& value);

}  // namespace rivo::cli
