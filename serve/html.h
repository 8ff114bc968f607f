// Text into HTML and URLs. Every value a page shows (from the store, the site file or
// the request) goes through Escape; every value put into a link goes through
// UrlEncode. Pages are built from these and fixed text only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rivo::serve {

// & < > " ' as character references: safe as element text and as a quoted attribute.
std::string Escape(std::string_view text);

// Everything but unreserved characters (A-Z a-z 0-9 - . _ ~) as %XX.
std::string UrlEncode(std::string_view text);

// "path?a=1&b=x%20y" from the pairs whose value is not empty; `path` alone when none.
std::string Link(const std::string& path, const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace rivo::serve
