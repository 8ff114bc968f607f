/*
 * Runs the collection passes of `rivo collect`. RunPass does one pass, with console progress on
 * standard error, and prints its JSON summary on standard output. RunService repeats passes
 * through collect::RunEvery, giving it hooks for the interval, the stop check, the pass itself and
 * overruns. The hooks capture the site and the interval by reference, so a site file read again on
 * SIGHUP replaces them for every later pass. LivelyProgress wraps the console sink so that each
 * progress event also calls `alive`, which RunService points at the service manager's Alive.
 */
#include "cli/collect_service.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "cli/service_log.h"
#include "cli/service_manager.h"
#include "collect/collector.h"
#include "collect/host_facts.h"
#include "collect/interval.h"
#include "collect/progress.h"
#include "collect/repeat.h"
#include "control/host/host_seams.h"

namespace rivo::cli {
namespace {

// Totals over every machine of every line in one pass, for the log and status line.
struct Figures {
  int read = 0, missing = 0, machines = 0, complete = 0;
};

Figures Count(const collect::RunSummary& summary) {
  Figures f;
  for (const collect::LineSummary& line : summary.lines) {
    for (const collect::MachineSummary& m : line.machines) {
      f.read += m.read;
      f.missing += static_cast<int>(m.missing.size());
      ++f.machines;
      // A machine counts as complete only when its own summary says so, whatever its read and
      // missing counts.
      f.complete += m.Complete() ? 1 : 0;
    }
  }
  return f;
}

// "complete: 120 records read, 0 missing, 8 of 8 machines complete"
std::string Describe(const collect::RunSummary& summary) {
  const Figures f = Count(summary);
  // A complete summary reads "complete" even when the pass was stopped; "stopped" applies only to
  // an incomplete one.
  const char* outcome = summary.Complete() ? "complete" : summary.stopped ? "stopped" : "incomplete";
  return std::string(outcome) + ": " + std::to_string(f.read) + " records read, " + std::to_string(f.missing) +
         " missing, " + std::to_string(f.complete) + " of " + std::to_string(f.machines) + " machines complete";
}

// Rounds to whole seconds with a floor of one: 0.3 s prints as 1 s, and 89.6 s as 90 s, in
// IntervalText's form.
std::string Seconds(double seconds) { return collect::IntervalText(std::max(1.0, std::round(seconds))); }

// Passes progress on, and says that the collector lives at each step.
class LivelyProgress final : public collect::ProgressSink {
 public:
  LivelyProgress(collect::ProgressSink& inner, const std::function<void()>& alive) : inner_(inner), alive_(alive) {}
  void MachineStarted(std::size_t line, int machine, int done, int total) override {
    alive_();
    inner_.MachineStarted(line, machine, done, total);
  }
  void RecordStored(std::size_t line, int machine, int done, int total) override {
    alive_();
    inner_.RecordStored(line, machine, done, total);
  }
  void MachineFinished(std::size_t line, const collect::MachineSummary& summary) override {
    alive_();
    inner_.MachineFinished(line, summary);
  }
  void Note(std::size_t line, const std::string& text) override {
    alive_();
    inner_.Note(line, text);
  }

 private:
  collect::ProgressSink& inner_;
  // Held by reference: the function passed in must outlive this sink, as RunPass's parameter does.
  const std::function<void()>& alive_;
};

}  // namespace

collect::RunSummary RunPass(const collect::Site& site, const collect::RunOptions& options,
                            const std::function<void()>& alive) {
  std::vector<std::string> names;
  for (const auto& line : site.lines) names.push_back(line.name);
  collect::RunSummary summary;
  {
    // The block ends the console sink's life before the summary line is written to standard
    // output.
    collect::ConsoleProgress console(stderr, collect::IsTerminal(stderr), names, StandardErrorIsJournal());
    // An empty `alive` skips the wrapper, and the console gets the events directly.
    if (alive) {
      LivelyProgress progress(console, alive);
      summary = collect::Collect(site, options, progress);
    } else {
      summary = collect::Collect(site, options, console);
    }
  }
  // std::endl flushes, so each pass's JSON line is out as soon as the pass ends.
  std::cout << summary.ToJson() << std::endl;
  return summary;
}

int RunService(collect::Site site, const ServicePlan& plan, ServiceSignals& signals) {
  double every = plan.every;
  ServiceManager manager;
  const std::function<void()> alive = [&manager] { manager.Alive(); };
  // A command-line site always holds exactly one line, so at(0) names it.
  const std::string what = plan.site_file.empty() ? "the line " + site.lines.at(0).name : plan.site_file;
  LogLine(Priority::kInfo, "collecting " + what + " every " + collect::IntervalText(every));
  manager.Ready("first pass running");
  // Prepared once at the start; a failure is only logged, because each pass tries the store again.
  const std::string problem = collect::PrepareStore(plan.options(site).store);
  if (!problem.empty()) LogLine(Priority::kError, problem + " (tried again at every pass)");
  int number = 0;
  collect::RepeatHooks hooks;
  // Read on every call, so an interval changed by a reread applies to the next wait.
  hooks.every = [&] { return every; };
  hooks.stopping = [&] {
    // Asked several times a second while waiting: a sign of life.
    manager.Alive();
    return signals.stop.load();
  };
  hooks.pass = [&] {
    // exchange(false) clears the flag as it reads it, so one SIGHUP causes one reread.
    if (signals.reread.exchange(false)) {
      if (plan.site_file.empty()) {
        LogLine(Priority::kWarning, "SIGHUP: nothing to read again (the line is given on the command line)");
      } else {
        std::string error;
        if (auto reread = collect::LoadSite(plan.site_file, error)) {
          site = std::move(*reread);
          // A reread site with no positive interval keeps the one in use; a fixed command-line
          // interval is never replaced.
          if (!plan.every_is_fixed && site.every > 0) every = site.every;
          LogLine(Priority::kNotice, "read " + plan.site_file + " again: " + std::to_string(site.lines.size()) +
                                         " lines, every " + collect::IntervalText(every));
        } else {
          LogLine(Priority::kError, error + "; the site file in use is kept");
        }
      }
    }
    const double started = host::Now();
    const collect::RunSummary summary = RunPass(site, plan.options(site), alive);
    ++number;
    // A stopped pass logs at info like a complete one; only an incomplete, unstopped pass logs a
    // warning.
    const bool good = summary.Complete() || summary.stopped;
    const std::string figures = "pass " + std::to_string(number) + " " + Describe(summary);
    LogLine(good ? Priority::kInfo : Priority::kWarning, figures + " in " + Seconds(host::Now() - started));
    manager.Status(figures);
  };
  // `over` is the time the pass ran past its interval; the warning states that the next pass
  // starts at once.
  hooks.overran = [&](double over) {
    LogLine(Priority::kWarning, "the pass took " + Seconds(over) + " longer than the interval of " +
                                    collect::IntervalText(every) + ": the next one starts at once");
  };
  // Returns once the loop ends, after which the manager is told of the stop; the status is 0 in
  // every case.
  collect::RunEvery(hooks);
  manager.Stopping();
  LogLine(Priority::kInfo, "stopped after " + std::to_string(number) + " passes");
  return 0;
}

}  // namespace rivo::cli
