/*
 * Hex reads digit pairs and skips every other character, so "96 34 55", "963455" and "96-34-55"
 * give the same three bytes; a lone final digit is dropped, so "ABC" gives the one byte 0xAB.
 * ToHex writes uppercase pairs separated by single spaces.
 */
#include "tests/support/hex_bytes.h"

#include <cstdio>

namespace rivo::testkit {

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    if (i) s += ' ';
    s += b;
  }
  return s;
}

}  // namespace rivo::testkit
