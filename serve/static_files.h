// The files the console serves besides its pages: a fixed set, each at one path.
// No path from a request ever reaches the file system: the console's own script,
// style and icon are built into the program, and Chart.js is read once at start
// from Debian's libjs-chart.js, at a path fixed when the program is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivo::serve {

struct EmbeddedFile {
  std::string_view name;
  std::string_view body;
};

// console.js, console.css and favicon.svg (generated from serve/assets).
const std::vector<EmbeddedFile>& EmbeddedFiles();

struct StaticFile {
  std::string path;  // what a request names exactly, e.g. "/static/console.js"
  std::string type;
  std::string body;
};

// Nothing, with `error` set, when Chart.js cannot be read at `chart_js`.
std::optional<std::vector<StaticFile>> LoadStaticFiles(const std::string& chart_js, std::string& error);

}  // namespace rivo::serve
