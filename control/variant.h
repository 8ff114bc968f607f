// The value a host passes through the dispatch interface: an automation-style variant.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace rivo {

using Bytes = std::vector<uint8_t>;

// Empty, boolean, byte, 16-bit, 32-bit, double, text, byte array.
using Variant = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, double, std::string, Bytes>;

}  // namespace rivo
