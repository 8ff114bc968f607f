// Bytes written as hexadecimal text, for frames in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rivo::testkit {

// "96 34 55" -> bytes; spaces optional.
std::vector<uint8_t> Hex(const std::string& text);
std::string ToHex(const std::vector<uint8_t>& bytes);

}  // namespace rivo::testkit
