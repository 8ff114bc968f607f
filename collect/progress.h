// How a run shows itself while it works. Workers report to a ProgressSink from their
// own threads, and RecordStored comes from each line's store writer thread, so a sink
// takes calls from several threads at once. The console sink draws one live line per
// serial line on a terminal (machine, records done / total, rate, time left) and
// writes plain log lines otherwise.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "collect/log_priority.h"
#include "collect/summary.h"

namespace rivo::collect {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // A machine's positions to read (`total`, of which `done` are stored already).
  virtual void MachineStarted(std::size_t line, int machine, int done, int total) = 0;
  virtual void RecordStored(std::size_t line, int machine, int done, int total) = 0;
  virtual void MachineFinished(std::size_t line, const MachineSummary& summary) = 0;
  // Something an operator should know (a missing position, a clearing, a lost line).
  virtual void Note(std::size_t line, const std::string& text) = 0;
};

class ConsoleProgress final : public ProgressSink {
 public:
  // `live`: redraw one line per serial line in place (a terminal); else log lines.
  // `priorities`: each log line starts with its syslog priority for journald: "<6>"
  // (a machine begun or done), "<5>" (a note), "<4>" (a machine left incomplete).
  ConsoleProgress(std::FILE* out, bool live, std::vector<std::string> line_names, bool priorities = false);
  ~ConsoleProgress() override;

  void MachineStarted(std::size_t line, int machine, int done, int total) override;
  void RecordStored(std::size_t line, int machine, int done, int total) override;
  void MachineFinished(std::size_t line, const MachineSummary& summary) override;
  void Note(std::size_t line, const std::string& text) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct LineState {
    std::string name;
    std::string status = "waiting";
    int machine = 0, done = 0, total = 0, first = 0;
    Clock::time_point since{};
  };
  void Redraw(bool force);
  std::string Describe(const LineState& s) const;
  // "<N>" when lines carry priorities, else "".
  const char* Prefix(Priority priority) const;

  std::FILE* out_;
  const bool live_;
  const bool priorities_;
  std::mutex mutex_;
  std::vector<LineState> lines_;
  bool drawn_ = false;
  Clock::time_point last_draw_{};
};

}  // namespace rivo::collect
