#include "collect/line_worker.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "collect/host_facts.h"
#include "collect/link_settings.h"
#include "collect/record_fields.h"
#include "collect/store.h"
#include "collect/store_writer.h"

namespace rivo::collect {
namespace {

// The device a line is opened on, when it is a path that can be checked for having
// gone (a pulled USB adapter): the site's device, or what RIVO_COM<n> names.
std::string CheckableDevice(const LineSpec& line, int16_t port) {
  std::string path = line.device;
  if (path.empty()) {
    const char* named = std::getenv(("RIVO_COM" + std::to_string(port)).c_str());
    path = named ? named : "";
  }
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec) ? path : "";
}

class Worker {
 public:
  Worker(const LineSpec& line, int16_t port, const RunOptions& options, ProgressSink& progress, std::size_t index)
      : line_(line), port_(port), options_(options), progress_(progress), index_(index) {}

  LineSummary Run() {
    summary_.line = line_.name;
    for (const MachineEntry& m : line_.machines) {
      MachineSummary ms;
      ms.machine = m.number;
      ms.layout = m.layout;
      summary_.machines.push_back(ms);
    }
    try {
      store_ = options_.open_store ? options_.open_store(options_.store) : OpenStore(options_.store);
    } catch (const StoreError& e) {
      return Stop(0, e.what());
    }
    // Progress is told as records are committed, from the writer's thread.
    writer_ = std::make_unique<StoreWriter>(
        *store_, [this](const std::vector<StoredRecord>& batch, const StoreWriter::Tally& since_drain) {
          progress_.RecordStored(index_, batch.back().machine, reported_.done + since_drain.committed, reported_.total);
        });
    ApplyLinkSettings(control_, line_);
    const std::string device = CheckableDevice(line_, port_);
    if (control_.OpenComm(port_, line_.baud) != 0) {
      return Stop(0, "cannot open " + Name() + ": " + control_.LastError());
    }
    control_.SetDelaytime(options_.delaytime);
    reader_ = std::make_unique<CarefulReader>(control_, port_, device, options_.policy);
    std::size_t i = 0;
    try {
      for (; i < summary_.machines.size(); ++i) {
        CollectMachine(summary_.machines[i]);
        progress_.MachineFinished(index_, summary_.machines[i]);
        if (reader_->DeviceGone()) {
          Stop(i + 1, reader_->LastError());
          break;
        }
      }
      store_->MakeDurable();
    } catch (const StoreError& e) {
      // What was read but not committed is read again next time.
      Stop(i, std::string("the store failed: ") + e.what());
    }
    control_.CloseComm(port_);
    return summary_;
  }

 private:
  std::string Name() const { return line_.device.empty() ? "COM" + std::to_string(line_.port) : line_.device; }

  // The line cannot go on: machines from `from` on are not read.
  LineSummary& Stop(std::size_t from, const std::string& why) {
    summary_.error = why;
    for (std::size_t i = from; i < summary_.machines.size(); ++i) {
      if (summary_.machines[i].error.empty()) summary_.machines[i].error = "not read: " + why;
    }
    progress_.Note(index_, why);
    return summary_;
  }

  void CollectMachine(MachineSummary& m) {
    const auto count = reader_->ReadCount(m.machine);
    if (!count) {
      m.error = "the record count could not be read: " + reader_->LastError();
      return;
    }
    m.count = *count;
    std::set<int> stored = StoredPositions(m);
    m.already_stored = static_cast<int>(stored.size());
    progress_.MachineStarted(index_, m.machine, m.already_stored, *count);
    if (!ReadPositions(m, 1, *count, stored)) return;
    if (options_.clear != ClearMode::kNone && m.missing.empty()) Clear(m, *count, stored);
  }

  // The positions that hold records stored before and still hold them. The highest
  // of them is read again: a machine that was cleared since holds other records there
  // (or fewer), and then every position is read again (what was stored stays once).
  std::set<int> StoredPositions(MachineSummary& m) {
    if (options_.reread) {
      store_->ForgetPositions(line_.name, m.machine);
      return {};
    }
    const std::map<int, std::string> known = store_->Positions(line_.name, m.machine);
    if (known.empty()) return {};
    const auto [highest, key] = *known.rbegin();
    bool same = false;
    if (highest <= *m.count) {
      const auto text = reader_->ReadRecord(m.machine, highest, m.layout);
      same = text && RecordKey(*text) == key;
    }
    if (!same) {
      store_->ForgetPositions(line_.name, m.machine);
      progress_.Note(index_, "machine " + std::to_string(m.machine) +
                                 ": its records changed since the last run; every position is read again");
      return {};
    }
    std::set<int> out;
    for (const auto& entry : known) {
      if (entry.first <= *m.count) out.insert(entry.first);
    }
    return out;
  }

  // Reads positions first..last that are not in `stored`, each record committed as
  // the writer gets to it, and returns once all of them are committed (a store that
  // failed throws StoreError). False when the machine stopped answering or the line is
  // gone.
  bool ReadPositions(MachineSummary& m, int first, int last, std::set<int>& stored) {
    reported_ = {m.read + m.already_stored, *m.count};
    const bool answered = HandOverPositions(m, first, last, stored);
    Settle(m);
    return answered;
  }

  bool HandOverPositions(MachineSummary& m, int first, int last, std::set<int>& stored) {
    int failed_in_a_row = 0;
    for (int p = first; p <= last; ++p) {
      if (stored.count(p)) continue;
      const auto text = reader_->ReadRecord(m.machine, p, m.layout);
      const auto fields = text ? DecodeRecord(*text, m.layout) : std::nullopt;
      if (!fields) {
        m.missing.push_back(p);
        progress_.Note(index_, "machine " + std::to_string(m.machine) + ": position " + std::to_string(p) +
                                   " is missing: " + (text ? "not a record text: " + *text : reader_->LastError()));
        if (++failed_in_a_row >= options_.give_up_after || reader_->DeviceGone()) {
          for (int q = p + 1; q <= last; ++q) {
            if (!stored.count(q)) m.missing.push_back(q);
          }
          m.error = reader_->DeviceGone() ? reader_->LastError() : "the machine stopped answering";
          return false;
        }
        continue;
      }
      failed_in_a_row = 0;
      // False only once the store has failed: Settle stops the line.
      if (!writer_->HandOver({line_.name, m.machine, p, m.layout, *text, *fields, UtcNow(), options_.collector})) {
        return false;
      }
      stored.insert(p);
    }
    return true;
  }

  // Waits until everything handed over is committed and counts it into the machine's
  // summary: before the worker uses the store itself or does anything irreversible.
  void Settle(MachineSummary& m) {
    const StoreWriter::Drained drained = writer_->Drain();
    m.read += drained.tally.added;
    m.already_stored += drained.tally.committed - drained.tally.added;
    m.invalid_dates += drained.tally.invalid_dates;
    if (!drained.failure.empty()) throw StoreError(drained.failure);
  }

  // Clears the machine once every position is committed and made durable. The count
  // is read again (two agreeing reads) first: records that came in meanwhile are
  // collected before, so clearing never takes an unread record along.
  void Clear(MachineSummary& m, int count, std::set<int>& stored) {
    store_->MakeDurable();
    for (int round = 0;; ++round) {
      const auto now = reader_->ReadCount(m.machine, true);
      if (now && *now == count) break;
      if (!now || *now < count || round == 2) {
        m.cleared = "no";
        progress_.Note(index_, "machine " + std::to_string(m.machine) + ": not cleared: " +
                                   (!now           ? "its record count could not be confirmed"
                                    : *now < count ? "it holds fewer records than were read"
                                                   : "new records keep arriving"));
        return;
      }
      m.count = *now;
      if (!ReadPositions(m, count + 1, *now, stored) || !m.missing.empty()) return;
      store_->MakeDurable();
      count = *now;
    }
    const bool all = options_.clear == ClearMode::kAll;
    const int32_t r = all ? control_.DelALLRecord(port_, m.machine) : control_.ResetRecordFlags(port_, m.machine);
    // Deleted records free their positions for new ones; an unanswered delete may
    // have been carried out, so the positions are forgotten either way.
    if (all) store_->ForgetPositions(line_.name, m.machine);
    m.cleared = r == 0 ? ClearModeName(options_.clear) : "failed";
    progress_.Note(index_, "machine " + std::to_string(m.machine) +
                               (r == 0 ? std::string(all ? ": records deleted" : ": record flags reset")
                                       : ": the clearing command got no answer (it may have been carried out)"));
  }

  const LineSpec& line_;
  const int16_t port_;
  const RunOptions& options_;
  ProgressSink& progress_;
  const std::size_t index_;
  LineSummary summary_;
  CRivo control_;
  std::unique_ptr<RecordStore> store_;
  std::unique_ptr<StoreWriter> writer_;  // after store_: it ends first
  struct {
    int done = 0, total = 0;  // the machine's records done before, of how many
  } reported_;                // set while the writer is drained; read by its thread
  std::unique_ptr<CarefulReader> reader_;
};

}  // namespace

LineSummary CollectLine(const LineSpec& line, int16_t port, const RunOptions& options, ProgressSink& progress,
                        std::size_t line_index) {
  return Worker(line, port, options, progress, line_index).Run();
}

}  // namespace rivo::collect
