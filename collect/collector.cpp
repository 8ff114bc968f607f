#include "collect/collector.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "collect/run_history.h"
#include "collect/store.h"
#include "control/host/environment.h"
#include "control/serial/port_variables.h"

namespace rivo::collect {
namespace {

// Port numbers for every line: its own, or a free one for a device path.
std::vector<int16_t> AssignPorts(const Site& site) {
  std::set<int> taken;
  for (const LineSpec& line : site.lines) {
    if (line.port != 0) taken.insert(line.port);
  }
  std::vector<int16_t> ports;
  int next = 255;
  for (const LineSpec& line : site.lines) {
    if (line.port != 0) {
      ports.push_back(static_cast<int16_t>(line.port));
      continue;
    }
    while (taken.count(next)) --next;
    taken.insert(next);
    host::SetVariable(serial::PortVariable(next), line.device);
    ports.push_back(static_cast<int16_t>(next));
  }
  return ports;
}

// Passes everything on, and counts the records committed so far.
class CountingProgress final : public ProgressSink {
 public:
  CountingProgress(ProgressSink& inner, std::size_t lines) : inner_(inner), last_(lines) {}

  void MachineStarted(std::size_t line, int machine, int done, int total) override {
    {
      std::lock_guard lock(mutex_);
      last_.at(line) = done;
    }
    inner_.MachineStarted(line, machine, done, total);
  }
  void RecordStored(std::size_t line, int machine, int done, int total) override {
    {
      std::lock_guard lock(mutex_);
      records_ += done - last_.at(line);
      last_.at(line) = done;
    }
    inner_.RecordStored(line, machine, done, total);
  }
  void MachineFinished(std::size_t line, const MachineSummary& summary) override {
    inner_.MachineFinished(line, summary);
  }
  void Note(std::size_t line, const std::string& text) override { inner_.Note(line, text); }

  int64_t Records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  ProgressSink& inner_;
  std::mutex mutex_;
  std::vector<int> last_;
  int64_t records_ = 0;
};

// Tells the run history how far the pass is, every few seconds until stopped.
class ProgressBeat {
 public:
  ProgressBeat(RunHistory& history, int64_t run, CountingProgress& counted, std::chrono::milliseconds every)
      : thread_([this, &history, run, &counted, every] {
          std::unique_lock lock(mutex_);
          while (!wake_.wait_for(lock, every, [this] { return stop_; })) {
            lock.unlock();
            try {
              history.Progress(run, counted.Records());
            } catch (const StoreError&) {
              // The lines meet the same store and say so; the beat tries again.
            }
            lock.lock();
          }
        }) {}
  ~ProgressBeat() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

LineSummary HeldElsewhere(const LineSpec& line, const std::string& why) {
  LineSummary s;
  s.line = line.name;
  s.error = why;
  for (const MachineEntry& m : line.machines) {
    MachineSummary ms;
    ms.machine = m.number;
    ms.layout = m.layout;
    ms.error = "not read: " + why;
    s.machines.push_back(ms);
  }
  return s;
}

}  // namespace

std::string PrepareStore(const std::string& location) {
  try {
    OpenStore(location);
    return "";
  } catch (const StoreError& e) {
    return e.what();
  }
}

RunSummary Collect(const Site& site, const RunOptions& options, ProgressSink& progress) {
  const std::vector<int16_t> ports = AssignPorts(site);
  RunSummary summary;
  summary.lines.resize(site.lines.size());
  CountingProgress counted(progress, site.lines.size());
  // The run's own row, and the lines it may work; a store that cannot take them fails
  // every line with its reason.
  std::unique_ptr<RunHistory> history;
  int64_t run = 0;
  std::vector<bool> taken(site.lines.size(), false);
  try {
    history = OpenRunHistory(options.store);
    run = history->Begin(site.source);
    for (std::size_t i = 0; i < site.lines.size(); ++i) {
      if (const auto holder = history->TakeLine(site.lines[i].name, run)) {
        summary.lines[i] =
            HeldElsewhere(site.lines[i], "line " + site.lines[i].name + " is being collected by " + holder->Describe());
        progress.Note(i, summary.lines[i].error);
      } else {
        taken[i] = true;
      }
    }
  } catch (const StoreError& e) {
    for (std::size_t i = 0; i < site.lines.size(); ++i) {
      summary.lines[i] = HeldElsewhere(site.lines[i], std::string("the store failed: ") + e.what());
      progress.Note(i, summary.lines[i].error);
    }
    return summary;
  }
  {
    const ProgressBeat beat(*history, run, counted, options.progress_every);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < site.lines.size(); ++i) {
      if (!taken[i]) continue;
      workers.emplace_back([&, i] { summary.lines[i] = CollectLine(site.lines[i], ports[i], options, counted, i); });
    }
    for (std::thread& t : workers) t.join();
  }
  try {
    history->End(run, summary, counted.Records());
  } catch (const StoreError& e) {
    // The records are stored (or not) whatever the history says; the run stays
    // without an end and shows as abandoned once its beat is old.
    progress.Note(0, std::string("the run history could not be written: ") + e.what());
  }
  return summary;
}

}  // namespace rivo::collect
