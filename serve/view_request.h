// What a page, an API call or a download asks for, read from its query parameters
// and bounded: every value is checked before it reaches the store, where it is a
// bound parameter. An empty parameter (an empty form field) means "not given".
//
//   line     a line's name, at most kMaxNameBytes bytes
//   machine  1..255
//   card     0..16777215
//   from, to "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"
//   before   where the previous page ended (a positive whole number)
//   size     records a page, 1..kMaxPageSize (default kDefaultPageSize)
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collect/store.h"

namespace rivo::serve {

inline constexpr std::size_t kMaxNameBytes = 200;
inline constexpr int kMaxPageSize = 500;
inline constexpr int kDefaultPageSize = 50;

struct ViewRequest {
  collect::RecordFilter filter;
  std::optional<int64_t> before;
  int size = kDefaultPageSize;

  // The filter as query parameters (line, machine, card, from, to), for links.
  std::vector<std::pair<std::string, std::string>> FilterParams() const;
};

// Nothing, with `error` naming the parameter and what it takes, when a value is wrong.
std::optional<ViewRequest> ParseView(const std::multimap<std::string, std::string>& params, std::string& error);

}  // namespace rivo::serve
