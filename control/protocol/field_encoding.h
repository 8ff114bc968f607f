// Argument values as request data bytes, high byte first.
#pragma once

#include <cstdint>

#include "control/variant.h"

namespace rivo::protocol {

// The low `count` bytes of `value`, most significant first. The caller has checked
// that the value fits.
inline Bytes BigEndian(uint32_t value, int count) {
  Bytes out(static_cast<size_t>(count));
  for (int i = count - 1; i >= 0; --i, value >>= 8) out[static_cast<size_t>(i)] = static_cast<uint8_t>(value & 0xFF);
  return out;
}

// Joins two byte sequences.
inline Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads `count` bytes at `at`, most significant first.
inline uint32_t ReadBigEndian(const Bytes& bytes, size_t at, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i)
    v = v * 256 + (at + static_cast<size_t>(i) < bytes.size() ? bytes[at + static_cast<size_t>(i)] : 0);
  return v;
}

}  // namespace rivo::protocol
