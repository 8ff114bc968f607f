// The identities under which the automation object is registered and reached.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

#include "control/dispatch/dispatch.h"

namespace rivo::com {

// `text` and then `suffix` as a wide string, at compile time (the names are ASCII).
template <std::size_t N, std::size_t M>
constexpr std::array<wchar_t, N + M - 1> Widen(const char (&text)[N], const char (&suffix)[M]) {
  std::array<wchar_t, N + M - 1> wide{};
  for (std::size_t i = 0; i + 1 < N; ++i) wide[i] = static_cast<wchar_t>(text[i]);
  for (std::size_t i = 0; i < M; ++i) wide[N - 1 + i] = static_cast<wchar_t>(suffix[i]);
  return wide;
}

// The class rivo::kClassName.
inline constexpr CLSID kClsidCRivo = {0x5c1f7a52, 0x3b6e, 0x4d1a, {0x9e, 0x27, 0x61, 0xa4, 0x0d, 0x8b, 0x3c, 0x15}};
// Its dispatch interface (late-bound members; IDispatch answers to it as well).
inline constexpr IID kDiidCRivo = {0x5c1f7a53, 0x3b6e, 0x4d1a, {0x9e, 0x27, 0x61, 0xa4, 0x0d, 0x8b, 0x3c, 0x15}};

inline constexpr auto kProgIdText = Widen(rivo::kClassName, "");
inline constexpr auto kVersionedProgIdText = Widen(rivo::kClassName, ".1");
inline constexpr const wchar_t* kProgId = kProgIdText.data();
inline constexpr const wchar_t* kVersionedProgId = kVersionedProgIdText.data();
// The class's description in the registry.
inline constexpr const wchar_t* kClassDescription = L"CRivo";

}  // namespace rivo::com
