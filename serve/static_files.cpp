/*
 * Builds the fixed table of served files. Each embedded asset gets a path and a content type, then
 * Chart.js is read whole from disk and appended. A failed or empty read returns nothing with an
 * error, never a partial table.
 */
#include "serve/static_files.h"

#include <fstream>
#include <sstream>

namespace rivo::serve {

std::optional<std::vector<StaticFile>> LoadStaticFiles(const std::string& chart_js, std::string& error) {
  std::vector<StaticFile> files;
  for (const EmbeddedFile& f : EmbeddedFiles()) {
    const std::string name(f.name);
    // Only the icon sits at the root. Every other embedded file goes under /static/ and is typed
    // as CSS by its extension, or otherwise as JavaScript.
    const bool icon = name == "favicon.svg";
    const std::string type = icon                     ? "image/svg+xml"
                             : name.ends_with(".css") ? "text/css; charset=utf-8"
                                                      : "text/javascript; charset=utf-8";
    files.push_back({icon ? "/favicon.svg" : "/static/" + name, type, std::string(f.body)});
  }
  std::ifstream in(chart_js, std::ios::binary);
  std::ostringstream chart;
  chart << in.rdbuf();
  if (!in || chart.str().empty()) {
    error = "cannot read Chart.js at " + chart_js + " (Debian's libjs-chart.js)";
    return std::nullopt;
  }
  files.push_back({"/static/chart.min.js", "text/javascript; charset=utf-8", chart.str()});
  return files;
}

}  // namespace rivo::serve
