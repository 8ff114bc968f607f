#include "cli/json_variant.h"

#include <cmath>
#include <limits>

namespace rivo::cli {

std::optional<Variant> ToVariant(const nlohmann::json& v, std::string& why) {
  if (v.is_null()) return Variant{};
  if (v.is_boolean()) return Variant{v.get<bool>()};
  if (v.is_string()) return Variant{v.get<std::string>()};
  if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
      return Variant{static_cast<int32_t>(i)};
    return Variant{static_cast<double>(i)};
  }
  if (v.is_number()) return Variant{v.get<double>()};
  if (v.is_array()) {
    Bytes bytes;
    for (const auto& e : v) {
      if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > 255) {
        why = "a byte array holds numbers 0..255 only, not " + e.dump();
        return std::nullopt;
      }
      bytes.push_back(static_cast<uint8_t>(e.get<int64_t>()));
    }
    return Variant{bytes};
  }
  why = "no argument can be " + v.dump();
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
