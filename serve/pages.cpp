/*
 * Renders the console's HTML pages from view data that is already computed. Each public function
 * builds a Page in a fixed order: the constructor opens the head, Head optionally adds to it, Body
 * closes it and writes the navigation and heading, Add appends sections, and Done closes the
 * document. The machine and card pages share RecordsSection for the filter form, the download
 * links, the records table and the pager. Text from the data goes through E (Escape); links are
 * built with Link and then escaped again, because they sit inside quoted attributes.
 */
#include "serve/pages.h"

#include "collect/record_fields.h"
#include "serve/html.h"

namespace rivo::serve {
namespace {

using collect::AmountText;

std::string E(const std::string& text) { return Escape(text); }

std::string Num(int64_t n) { return std::to_string(n); }

// Keeps a reference to the PageFrame, so a Page must not outlive the frame it was built from.
class Page {
 public:
  // The head is left open here so that Head can append to it before Body closes it; the title is
  // escaped and followed by the console's name.
  Page(const PageFrame& frame, const std::string& title) : frame_(frame) {
    html_ = "<!doctype html>\n<html lang=\"" + std::string(LanguageTag(frame.language)) +
            "\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>" +
            E(title) + " · " + Say(Word::kConsole) +
            "</title><link rel=\"icon\" href=\"/favicon.svg\">"
            "<link rel=\"stylesheet\" href=\"/static/console.css\">";
    // The raw title is kept so Body can escape it again for the h1.
    title_ = title;
  }

  // Inside Page this member hides serve::Say, so the constructor's Say(Word::kConsole) uses the
  // frame's language; code outside a Page calls serve::Say with frame.language instead.
  const char* Say(Word word) const { return serve::Say(frame_.language, word); }

  // Appends raw markup with no escaping, so callers may pass only fixed text, and only before
  // Body.
  Page& Head(const std::string& extra) {
    html_ += extra;
    return *this;
  }

  // Closes the head and opens the body with the navigation and the title.
  Page& Body() {
    // Every page's navigation links to the overview and runs, and has a card search form that
    // submits GET /card?card=....
    html_ += "</head><body><header><nav><a href=\"/\">" + std::string(Say(Word::kOverview)) +
             "</a> <a href=\"/runs\">" + Say(Word::kRuns) +
             "</a> <form class=\"card-search\" method=\"get\" action=\"/card\"><input name=\"card\" "
             "inputmode=\"numeric\" placeholder=\"" +
             Say(Word::kCard) + "\" aria-label=\"" + Say(Word::kCard) + "\"></form>";
    // An empty user means no one is logged in, so the logout form (a POST to /logout) appears only
    // during a session.
    if (!frame_.user.empty()) {
      html_ += " <form class=\"logout\" method=\"post\" action=\"/logout\"><span>" + E(frame_.user) +
               "</span> <button>" + Say(Word::kLogOut) + "</button></form>";
    }
    html_ += "</nav></header><main><h1>" + E(title_) + "</h1>";
    return *this;
  }

  Page& Add(const std::string& html) {
    html_ += html;
    return *this;
  }

  // Scripts go after </main> and before </body>; html_ is left unchanged, since the result is a
  // new string.
  std::string Done(const std::string& scripts = "") { return html_ + "</main>" + scripts + "</body></html>\n"; }

 private:
  const PageFrame& frame_;
  std::string html_;
  std::string title_;
};

// Only `text` is escaped; `cls` goes in raw, so it must be a fixed class name such as "n".
std::string Cell(const std::string& text, const char* cls = nullptr) {
  return cls ? "<td class=\"" + std::string(cls) + "\">" + E(text) + "</td>" : "<td>" + E(text) + "</td>";
}

// Line "A 1" and machine 3 give "/machine?line=A%201&machine=3"; an empty line is dropped and
// gives "/machine?machine=3".
std::string MachineLink(const std::string& line, int machine) {
  return Link("/machine", {{"line", line}, {"machine", Num(machine)}});
}

// The filter form, the download links and the records table with its pager.
std::string RecordsSection(const Page& p, const ViewRequest& request, const RecordPage& page, const char* action,
                           bool card_field) {
  const collect::RecordFilter& f = request.filter;
  std::string html = "<form class=\"filter\" method=\"get\" action=\"" + std::string(action) + "\">";
  // Hidden fields carry the line and machine through a filter submission, so filtering stays on
  // the page's scope.
  if (f.line) html += "<input type=\"hidden\" name=\"line\" value=\"" + E(*f.line) + "\">";
  if (f.machine) html += "<input type=\"hidden\" name=\"machine\" value=\"" + Num(*f.machine) + "\">";
  const auto field = [&](const char* name, Word label, const std::string& value, const char* type) {
    return "<label>" + std::string(p.Say(label)) + " <input name=\"" + name + "\" type=\"" + type + "\" value=\"" +
           E(value) + "\"></label> ";
  };
  // The machine page lets the card be typed; the card page carries its card as a hidden field so
  // the filter cannot leave it.
  if (card_field) {
    html += field("card", Word::kCard, f.card ? Num(*f.card) : "", "text");
  } else if (f.card) {
    html += "<input type=\"hidden\" name=\"card\" value=\"" + Num(*f.card) + "\">";
  }
  html += field("from", Word::kFrom, f.from.value_or(""), "date");
  html += field("to", Word::kTo, f.to.value_or(""), "date");
  html += "<button>" + std::string(p.Say(Word::kFilter)) + "</button></form>";
  // The current filter as query pairs, shared by both download links and the pager so they match
  // what the table shows.
  const auto params = request.FilterParams();
  // Escaping the finished link turns each '&' into "&amp;" inside the href attribute.
  html += "<p class=\"downloads\"><a id=\"download-csv\" href=\"" + E(Link("/download/records.csv", params)) + "\">" +
          p.Say(Word::kDownloadCsv) + "</a> <a id=\"download-jsonl\" href=\"" +
          E(Link("/download/records.jsonl", params)) + "\">" + p.Say(Word::kDownloadJsonLines) + "</a></p>";
  // With no rows the form and downloads still appear, but no table and no pager are written.
  if (page.rows.empty()) return html + "<p class=\"empty\">" + p.Say(Word::kNoRecordsMatch) + "</p>";
  html += "<div class=\"scroll\"><table id=\"records\"><thead><tr>";
  for (Word w : {Word::kRecordedAt, Word::kLine, Word::kMachine, Word::kPosition, Word::kCard, Word::kAmount,
                 Word::kRecordText, Word::kCollectedAt, Word::kCollector}) {
    html += "<th>" + std::string(p.Say(w)) + "</th>";
  }
  html += "</tr></thead><tbody>";
  for (const RecordRow& row : page.rows) {
    const collect::StoredRecord& r = row.record;
    // Rows whose date is not valid get the "undated" class; the columns follow the header order
    // above.
    html += std::string("<tr") + (r.fields.date_valid ? "" : " class=\"undated\"") + ">" + Cell(r.fields.date_time) +
            Cell(r.line) + "<td><a href=\"" + E(MachineLink(r.line, r.machine)) + "\">" + Num(r.machine) + "</a></td>" +
            Cell(Num(r.position), "n") + "<td><a href=\"" + E(Link("/card", {{"card", Num(r.fields.card)}})) + "\">" +
            Num(r.fields.card) + "</a></td>" + Cell(AmountText(r.fields.amount), "n") + Cell(r.text, "text") +
            Cell(r.collected_at) + Cell(r.collector) + "</tr>";
  }
  html += "</tbody></table></div><p class=\"pager\">";
  // A `before` cursor means this is not the newest page; the Newest link carries only the filter
  // pairs, with no `before`.
  if (request.before) {
    auto first = params;
    html += "<a href=\"" + E(Link(action, first)) + "\">" + p.Say(Word::kNewest) + "</a> ";
  }
  // next_before is the cursor for the next older page; a value of 1200 adds "before=1200" after
  // the filter pairs.
  if (page.next_before) {
    auto next = params;
    next.emplace_back("before", Num(*page.next_before));
    // size is added to the link only when it differs from kDefaultPageSize.
    if (request.size != kDefaultPageSize) next.emplace_back("size", Num(request.size));
    html += "<a id=\"older\" href=\"" + E(Link(action, next)) + "\">" + p.Say(Word::kOlder) + "</a>";
  }
  return html + "</p>";
}

}  // namespace

std::string OverviewPage(const PageFrame& frame, const Overview& overview) {
  Page p(frame, serve::Say(frame.language, Word::kOverview));
  // The refresh interval of 30 seconds matches the kRefreshNote text written at the page's end.
  p.Head("<meta http-equiv=\"refresh\" content=\"30\">").Body();
  p.Add("<p class=\"summary\"><span>" + std::string(p.Say(Word::kRecords)) + ": <b id=\"total-records\">" +
        Num(overview.records) + "</b></span> <span>" + p.Say(Word::kNewestRecord) + ": <b>" +
        E(overview.newest_record) + "</b></span> <span>" + p.Say(Word::kMissingPositions) +
        ": <b id=\"total-missing\">" + Num(overview.missing) + "</b></span></p>");
  for (const LineStatus& line : overview.lines) {
    // A line's section gets the "attention" class when its NeedsAttention is true, in addition to
    // the class on each machine row.
    p.Add("<section class=\"line" + std::string(line.NeedsAttention() ? " attention" : "") + "\"><h2>" +
          p.Say(Word::kLine) + " " + E(line.name) + "</h2><div class=\"scroll\"><table class=\"machines\"><thead><tr>");
    for (Word w : {Word::kMachine, Word::kRecords, Word::kAmount, Word::kNewestRecord, Word::kLastCollected,
                   Word::kPositions, Word::kMissingPositions, Word::kStatus}) {
      p.Add("<th>" + std::string(p.Say(w)) + "</th>");
    }
    p.Add("</tr></thead><tbody>");
    for (const MachineStatus& m : line.machines) {
      std::string status = m.NeedsAttention() ? p.Say(Word::kNeedsAttention) : p.Say(Word::kOk);
      // A machine with no records still shows its status, with the note added: "OK (nothing
      // stored)" or "Needs attention (nothing stored)".
      if (m.records == 0) status += std::string(" (") + p.Say(Word::kNothingStored) + ")";
      // data-line and data-machine repeat the row's keys as attributes, escaped like every other
      // value.
      p.Add(std::string("<tr class=\"machine") + (m.NeedsAttention() ? " attention" : "") + "\" data-line=\"" +
            E(m.line) + "\" data-machine=\"" + Num(m.machine) + "\"><td><a href=\"" +
            E(MachineLink(m.line, m.machine)) + "\">" + Num(m.machine) + "</a></td>" +
            Cell(Num(m.records), "n records") + Cell(AmountText(m.amount), "n") + Cell(m.newest_record) +
            Cell(m.last_collected) + Cell(Num(m.positions), "n") + Cell(Num(m.missing), "n missing") +
            Cell(status, "status") + "</tr>");
    }
    p.Add("</tbody></table></div></section>");
  }
  return p.Add("<p class=\"note\">" + std::string(p.Say(Word::kRefreshNote)) + "</p>").Done();
}

std::string MachinePage(const PageFrame& frame, const MachineView& view) {
  const MachineStatus& m = view.status;
  // m.line is joined here unescaped because the Page constructor escapes the whole title.
  Page p(frame, serve::Say(frame.language, Word::kLine) + std::string(" ") + m.line + " · " +
                    serve::Say(frame.language, Word::kMachine) + " " + Num(m.machine));
  p.Body();
  p.Add("<p class=\"summary" + std::string(m.NeedsAttention() ? " attention" : "") + "\"><span>" +
        p.Say(Word::kRecords) + ": <b id=\"machine-records\">" + Num(m.records) + "</b></span> <span>" +
        p.Say(Word::kAmount) + ": <b>" + AmountText(m.amount) + "</b></span> <span>" + p.Say(Word::kNewestRecord) +
        ": <b>" + E(m.newest_record) + "</b></span> <span>" + p.Say(Word::kMissingPositions) + ": <b>" +
        Num(m.missing) + "</b></span></p>");
  if (!view.missing.empty()) {
    std::string list;
    for (int position : view.missing) list += (list.empty() ? "" : ", ") + Num(position);
    // view.missing can hold fewer positions than the m.missing count; then an ellipsis follows, so
    // 12 missing with 10 listed ends in ", …".
    if (m.missing > static_cast<int>(view.missing.size())) list += ", …";
    p.Add("<p class=\"missing\">" + std::string(p.Say(Word::kMissingPositions)) + ": " + list + "</p>");
  }
  // The chart's data URL uses the same filter as the table, so both cover the same records.
  auto chart = view.request.FilterParams();
  // The chart's captions travel in data- attributes on the canvas, so no inline script is written.
  p.Add("<h2>" + std::string(p.Say(Word::kDailyChart)) + "</h2><div class=\"chart\"><canvas id=\"daily\" data-src=\"" +
        E(Link("/api/daily", chart)) + "\" data-count=\"" + p.Say(Word::kCount) + "\" data-amount=\"" +
        p.Say(Word::kAmount) + "\" data-undated=\"" + p.Say(Word::kUndatedNote) + "\" data-failed=\"" +
        p.Say(Word::kChartUnavailable) + "\"></canvas></div><p id=\"daily-note\" class=\"note\"></p>");
  p.Add("<h2>" + std::string(p.Say(Word::kRecords)) + "</h2>");
  p.Add(RecordsSection(p, view.request, view.page, "/machine", true));
  // chart.min.js is placed before console.js; only this page loads scripts.
  return p.Done("<script src=\"/static/chart.min.js\"></script><script src=\"/static/console.js\"></script>");
}

std::string CardPage(const PageFrame& frame, const CardView& view) {
  const CardTotals& t = view.totals;
  Page p(frame, serve::Say(frame.language, Word::kCard) + std::string(" ") + Num(t.card));
  p.Body();
  p.Add("<h2>" + std::string(p.Say(Word::kTotals)) +
        "</h2><div class=\"scroll\"><table id=\"card-totals\"><thead><tr>");
  for (Word w : {Word::kLine, Word::kMachine, Word::kRecords, Word::kAmount, Word::kFirstRecord, Word::kLastRecord}) {
    p.Add("<th>" + std::string(p.Say(w)) + "</th>");
  }
  p.Add("</tr></thead><tbody>");
  for (const CardMachine& m : t.machines) {
    p.Add("<tr>" + Cell(m.line) + "<td><a href=\"" + E(MachineLink(m.line, m.machine)) + "\">" + Num(m.machine) +
          "</a></td>" + Cell(Num(m.records), "n") + Cell(AmountText(m.amount), "n") + Cell(m.first_record) +
          Cell(m.last_record) + "</tr>");
  }
  // The footer's first cell spans the Line and Machine columns, and two empty cells fill First and
  // Last record, matching the six header columns.
  p.Add("</tbody><tfoot><tr><th colspan=\"2\">" + std::string(p.Say(Word::kTotals)) + "</th>" +
        Cell(Num(t.records), "n") + Cell(AmountText(t.amount), "n") + "<td></td><td></td></tr></tfoot></table></div>");
  p.Add("<h2>" + std::string(p.Say(Word::kRecords)) + "</h2>");
  p.Add(RecordsSection(p, view.request, view.page, "/card", false));
  return p.Done();
}

std::string RunsPage(const PageFrame& frame) {
  Page p(frame, serve::Say(frame.language, Word::kRuns));
  p.Body();
  return p.Add("<p id=\"no-runs\">" + std::string(p.Say(Word::kNoRunHistory)) + "</p>").Done();
}

// A positive wait_seconds takes precedence over `failed`, so a locked-out attempt shows the wait
// message rather than the wrong-login one.
std::string LoginPage(const PageFrame& frame, bool failed, long wait_seconds) {
  Page p(frame, serve::Say(frame.language, Word::kLogIn));
  p.Body();
  if (wait_seconds > 0) {
    p.Add("<p class=\"error\" id=\"login-error\">" + std::string(p.Say(Word::kWaitBeforeLogin)) + " " +
          Num(wait_seconds) + "</p>");
  } else if (failed) {
    p.Add("<p class=\"error\" id=\"login-error\">" + std::string(p.Say(Word::kWrongLogin)) + "</p>");
  }
  return p
      .Add("<form class=\"login\" method=\"post\" action=\"/login\"><label>" + std::string(p.Say(Word::kUser)) +
           " <input name=\"user\" autocomplete=\"username\" required></label><label>" + p.Say(Word::kPassword) +
           " <input name=\"password\" type=\"password\" autocomplete=\"current-password\" required></label><button>" +
           p.Say(Word::kLogIn) + "</button></form>")
      .Done();
}

// `word` serves as both the title and the heading; `detail` is escaped, so it may hold any text
// from a request or the store.
std::string ErrorPage(const PageFrame& frame, Word word, const std::string& detail) {
  Page p(frame, serve::Say(frame.language, word));
  p.Body();
  return p.Add("<p class=\"error\">" + E(detail) + "</p>").Done();
}

}  // namespace rivo::serve
