// A site file's text, read and checked before the TOML parser sees it.
//
// The parser recurses once per nesting level and spends time that grows faster than
// the length of a dotted key, so a hostile or garbled file could crash it or keep it
// busy for minutes. A site file needs none of that: it is small, nests two or three
// levels deep and has plain keys. So the text is refused, with the line named, when it
// is larger, deeper or more dotted than any site file needs; and only a regular file is
// read (a FIFO would block, a directory is no file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rivo::collect {

// Bounds on a site file, far above what any site needs.
struct SiteTextLimits {
  std::size_t bytes = 1 << 20;  // the whole file
  int depth = 16;               // arrays and inline tables within each other
  int key_parts = 16;           // parts of one dotted key or table header
};

// A reason the text may not be parsed, and the line (from 1) it was found on.
struct SiteTextProblem {
  int line = 0;
  std::string what;
};

// The first bound the text breaks, or nothing when it may be parsed.
std::optional<SiteTextProblem> CheckSiteText(const std::string& text, const SiteTextLimits& limits = {});

// The text of the regular file at `path`, at most `limits.bytes` long. On failure
// returns nothing and sets `error` to why, without the path ("is a directory").
std::optional<std::string> ReadSiteText(const std::string& path, std::string& error, const SiteTextLimits& limits = {});

}  // namespace rivo::collect
