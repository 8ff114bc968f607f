#include "cli/json_variant.h"

#include <cmath>
#include <limits>

namespace rivo::cli {

namespace {

constexpr size_t kExcerptBytes = 40;

// No parameter takes more than 32 bits, but an integer below this bound goes on as
// a double that coercion refuses naming it digit for digit (as it names doubles
// below 10^15); beyond it, the refusal is made here, with the number as written.
constexpr int64_t kWholeInDouble = 999'999'999'999'999;

// An integer as JSON holds it (signed, or unsigned beyond the signed range), or
// nullopt when it lies beyond every parameter.
std::optional<Variant> IntegerArgument(const nlohmann::json& v) {
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(kWholeInDouble)) return std::nullopt;
  const auto i = v.get<int64_t>();
  if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
    return Variant{static_cast<int32_t>(i)};
  if (i < -kWholeInDouble || i > kWholeInDouble) return std::nullopt;
  return Variant{static_cast<double>(i)};
}

}  // namespace

std::string Excerpt(const std::string& text) {
  if (text.size() <= kExcerptBytes) return text;
  return text.substr(0, kExcerptBytes) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::optional<Variant> ToVariant(const nlohmann::json& v, ArgumentError& error) {
  if (v.is_null()) return Variant{};
  if (v.is_boolean()) return Variant{v.get<bool>()};
  if (v.is_string()) return Variant{v.get<std::string>()};
  if (v.is_number_integer()) {
    // The number as written: JSON integers print back digit for digit.
    if (auto arg = IntegerArgument(v)) return arg;
    error = {DispatchError::Overflow, Excerpt(v.dump()) + " does not fit any parameter (32-bit integers at most)"};
    return std::nullopt;
  }
  if (v.is_number()) return Variant{v.get<double>()};
  if (v.is_array()) {
    Bytes bytes;
    for (const auto& e : v) {
      if (!e.is_number_integer() || !(e.is_number_unsigned() || e.get<int64_t>() >= 0) || e.get<uint64_t>() > 255) {
        error = {e.is_number_integer() ? DispatchError::Overflow : DispatchError::TypeMismatch,
                 "a byte array holds numbers 0..255 only, not " + Excerpt(e.dump())};
        return std::nullopt;
      }
      bytes.push_back(static_cast<uint8_t>(e.get<uint64_t>()));
    }
    return Variant{bytes};
  }
  error = {DispatchError::TypeMismatch, "no argument can be " + Excerpt(v.dump())};
  return std::nullopt;
}

nlohmann::json ToJson(const Variant& value) {
  return std::visit(
      [](const auto& x) -> nlohmann::json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return nullptr;
        else if constexpr (std::is_same_v<T, Bytes>) {
          nlohmann::json a = nlohmann::json::array();
          for (uint8_t b : x) a.push_back(b);
          return a;
        } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
          return static_cast<int64_t>(x);
        else
          return x;
      },
      value);
}

}  // namespace rivo::cli
