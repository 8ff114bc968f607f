/*
 * Turns worker reports into console output, with one mutex guarding every call because calls
 * arrive from several threads. In live mode each serial line keeps a LineState, and Redraw
 * rewrites the whole block of lines in place using terminal escapes. In log mode, starts, finishes
 * and notes each print one line, with an optional syslog priority prefix. Note prints its text
 * above the live block by first erasing the block and then drawing it again.
 */
#include "collect/progress.h"

namespace rivo::collect {

ConsoleProgress::ConsoleProgress(std::FILE* out, bool live, std::vector<std::string> line_names, bool priorities)
    : out_(out), live_(live), priorities_(priorities) {
  // Each line starts with the status "waiting", so Describe shows that text until the line's first
  // machine starts.
  for (std::string& name : line_names) lines_.push_back(LineState{std::move(name)});
}

ConsoleProgress::~ConsoleProgress() {
  std::lock_guard lock(mutex_);
  // A final forced draw leaves the last state of every line on screen.
  if (live_) Redraw(true);
}

void ConsoleProgress::MachineStarted(std::size_t line, int machine, int done, int total) {
  std::lock_guard lock(mutex_);
  LineState& s = lines_.at(line);
  s.machine = machine;
  // Setting first to the stored count makes the rate count only records read in this pass; for
  // example, 40 stored before gives done = first = 40.
  s.done = s.first = done;
  s.total = total;
  s.since = Clock::now();
  // With the status cleared, Describe shows counts and the rate again instead of text.
  s.status = "";
  if (live_)
    Redraw(true);
  else
    std::fprintf(out_, "%s%s: machine %d: %d records, %d stored before\n", Prefix(Priority::kInfo), s.name.c_str(),
                 machine, total, done);
}

void ConsoleProgress::RecordStored(std::size_t line, int machine, int done, int total) {
  std::lock_guard lock(mutex_);
  LineState& s = lines_.at(line);
  s.machine = machine;
  s.done = done;
  s.total = total;
  // This draw is not forced, so record events redraw at most once every 200 ms.
  if (live_) Redraw(false);
}

void ConsoleProgress::MachineFinished(std::size_t line, const MachineSummary& m) {
  std::lock_guard lock(mutex_);
  LineState& s = lines_.at(line);
  if (live_) {
    // This status text replaces the counts for this line until the next MachineStarted clears it.
    s.status = "machine " + std::to_string(m.machine) + (m.Complete() ? " done" : " incomplete");
    Redraw(true);
    return;
  }
  std::fprintf(out_, "%s%s: machine %d: %d read, %d stored before, %zu missing%s%s\n",
               Prefix(m.Complete() ? Priority::kInfo : Priority::kWarning), s.name.c_str(), m.machine, m.read,
               m.already_stored, m.missing.size(), m.error.empty() ? "" : ": ", m.error.c_str());
  // Flushing makes the log line appear at once even when out is a pipe or the journal's stream.
  std::fflush(out_);
}

void ConsoleProgress::Note(std::size_t line, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (live_ && drawn_) {
    // The note goes above the live lines, which are drawn again below it.
    std::fprintf(out_, "\033[%zuA\r\033[J", lines_.size());
    drawn_ = false;
  }
  std::fprintf(out_, "%s%s: %s\n", Prefix(Priority::kNotice), lines_.at(line).name.c_str(), text.c_str());
  if (live_) Redraw(true);
  std::fflush(out_);
}

const char* ConsoleProgress::Prefix(collect::Priority priority) const {
  return priorities_ ? PriorityPrefix(priority) : "";
}

std::string ConsoleProgress::Describe(const LineState& s) const {
  if (!s.status.empty()) return s.name + "  " + s.status;
  const double seconds = std::chrono::duration<double>(Clock::now() - s.since).count();
  const int got = s.done - s.first;
  // Example: first 40, done 100 and 30 s elapsed give 2 rec/s; with total 400 that leaves 150 s,
  // shown as "2:30 left".
  const double rate = seconds > 0 ? got / seconds : 0;
  char text[160];
  if (rate > 0) {
    const auto left = static_cast<long>((s.total - s.done) / rate);
    std::snprintf(text, sizeof text, "machine %d  %d/%d  %.1f rec/s  %ld:%02ld left", s.machine, s.done, s.total, rate,
                  left / 60, left % 60);
  } else {
    std::snprintf(text, sizeof text, "machine %d  %d/%d", s.machine, s.done, s.total);
  }
  return s.name + "  " + text;
}

void ConsoleProgress::Redraw(bool force) {
  const Clock::time_point now = Clock::now();
  // Unforced draws within 200 ms of the last one are dropped.
  if (!force && now - last_draw_ < std::chrono::milliseconds(200)) return;
  last_draw_ = now;
  // Moves the cursor up to the top of the block drawn before, so each line is overwritten rather
  // than printed again.
  if (drawn_) std::fprintf(out_, "\033[%zuA", lines_.size());
  for (const LineState& s : lines_) std::fprintf(out_, "\r\033[K%s\n", Describe(s).c_str());
  drawn_ = true;
  std::fflush(out_);
}

}  // namespace rivo::collect
