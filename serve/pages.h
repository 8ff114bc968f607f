// The console's pages as HTML. Every value shown passes through Escape and every
// link parameter through UrlEncode (serve/html.h); the pages carry no inline script
// (the server's Content-Security-Policy forbids it): the chart is drawn by
// /static/console.js from the JSON the machine page names in its canvas.
#pragma once

#include <string>
#include <vector>

#include "serve/console_queries.h"
#include "serve/labels.h"
#include "serve/view_request.h"

namespace rivo::serve {

struct PageFrame {
  Language language = Language::kEnglish;
  std::string user;  // "" when the console needs no login
};

std::string OverviewPage(const PageFrame& frame, const Overview& overview);

struct MachineView {
  MachineStatus status;
  ViewRequest request;  // line and machine set
  RecordPage page;
  std::vector<int> missing;  // the first missing positions
};
std::string MachinePage(const PageFrame& frame, const MachineView& view);

struct CardView {
  CardTotals totals;
  ViewRequest request;  // card set
  RecordPage page;
};
std::string CardPage(const PageFrame& frame, const CardView& view);

std::string RunsPage(const PageFrame& frame);

// `wait_seconds` > 0: too many failures, the form says how long to wait.
std::string LoginPage(const PageFrame& frame, bool failed, long wait_seconds);

// A page for an error: `word` (kNotFound, kBadRequest, kStoreFailed) and a detail.
std::string ErrorPage(const PageFrame& frame, Word word, const std::string& detail);

}  // namespace rivo::serve
