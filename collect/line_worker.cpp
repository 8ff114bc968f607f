#include "collect/line_worker.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "collect/host_facts.h"
#include "collect/link_settings.h"
#include "collect/record_fields.h"
#include "collect/store.h"
#include "collect/store_writer.h"
#include "control/serial/port_variables.h"

namespace rivo::collect {
namespace {

// DeloneRecord addresses positions 0..65535.
constexpr int kHighestDeletablePosition = 65535;

// The device a line is opened on, when it is a path that can be checked for having
// gone (a pulled USB adapter): the site's device, or what RIVO_COM<n> names.
std::string CheckableDevice(const LineSpec& line, int16_t port) {
  std::string path = line.device;
  if (path.empty()) {
    path = serial::NamedDevice(port).value_or("");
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
    keys_.clear();
    owners_.clear();
    const int refused_before = reader_->StaleReads();
    CollectRecords(m);
    m.refused_reads = reader_->StaleReads() - refused_before;
  }

  void CollectRecords(MachineSummary& m) {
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

  void Note(const MachineSummary& m, const std::string& what) {
    progress_.Note(index_, "machine " + std::to_string(m.machine) + ": " + what);
  }

  // Records `key` as the record at `position` of the machine in hand.
  void Place(int position, const std::string& key) {
    keys_[position] = key;
    owners_[key] = position;
  }

  // Where a record is placed on the machine in hand, if anywhere.
  PlacedAt Placed() {
    return [this](const std::string& key) -> std::optional<int> {
      const auto it = owners_.find(key);
      return it == owners_.end() ? std::nullopt : std::optional<int>(it->second);
    };
  }

  // Forgets the machine's positions (never its records): every position is read again.
  std::set<int> ForgetPositions(const MachineSummary& m, const std::string& why) {
    store_->ForgetPositions(line_.name, m.machine);
    keys_.clear();
    owners_.clear();
    reader_->Unplaced();
    if (!why.empty()) Note(m, why + "; every position is read again");
    return {};
  }

  // The positions that hold records stored before and still hold them. The store's
  // position map is trusted only when no record is placed at two positions (an
  // earlier release could misplace records so) and the highest position, read
  // again, still holds its record (a machine that was cleared since holds others).
  std::set<int> StoredPositions(MachineSummary& m) {
    if (options_.reread) return ForgetPositions(m, "");
    const std::map<int, std::string> known = store_->Positions(line_.name, m.machine);
    if (known.empty()) return {};
    for (const auto& [position, key] : known) {
      if (owners_.count(key)) return ForgetPositions(m, "a record was stored under two positions");
      Place(position, key);
    }
    const auto [highest, key] = *known.rbegin();
    const auto text = highest <= *m.count ? reader_->ReadRecord(m.machine, highest, m.layout, Placed()) : std::nullopt;
    if (!text || RecordKey(*text) != key) return ForgetPositions(m, "its records changed since the last run");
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
      const auto text = reader_->ReadRecord(m.machine, p, m.layout, Placed());
      const auto fields = text ? DecodeRecord(*text, m.layout) : std::nullopt;
      if (!fields) {
        m.missing.push_back(p);
        Note(m, "position " + std::to_string(p) + " is missing: " + reader_->LastError());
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
      Place(p, RecordKey(*text));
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

  // Why the machine may not be cleared yet ("" when it may): every position 1..count
  // must be stored with its own record, and the highest, read again twice with the
  // line in step, must still be its record.
  std::string NotReadyToClear(const MachineSummary& m, int count, const std::set<int>& stored) {
    for (int p = 1; p <= count; ++p) {
      if (!stored.count(p) || !keys_.count(p)) return "position " + std::to_string(p) + " is not stored";
    }
    if (count == 0) return "";
    const auto text = reader_->ReadRecord(m.machine, count, m.layout, Placed(), true);
    if (!text) return "position " + std::to_string(count) + " could not be read again: " + reader_->LastError();
    if (RecordKey(*text) != keys_.at(count)) return "position " + std::to_string(count) + " holds another record now";
    return "";
  }

  // Clears the machine once every position is committed and made durable. The count
  // is read again (two agreeing reads) first: records that came in meanwhile are
  // collected first, and any that come later are not touched (DeleteStored).
  void Clear(MachineSummary& m, int count, std::set<int>& stored) {
    const auto now = reader_->ReadCount(m.machine, true);
    if (!now || *now < count) {
      Note(m, std::string("not cleared: ") +
                  (!now ? "its record count could not be confirmed" : "it holds fewer records than were read"));
      return;
    }
    if (*now > count) {
      m.count = *now;
      if (!ReadPositions(m, count + 1, *now, stored) || !m.missing.empty()) return;
      count = *now;
    }
    store_->MakeDurable();
    if (const std::string why = NotReadyToClear(m, count, stored); !why.empty()) {
      Note(m, "not cleared: " + why);
      return;
    }
    if (options_.clear == ClearMode::kFlags) {
      if (reader_->RunChange([&] { return control_.ResetRecordFlags(port_, m.machine); }) == 0) {
        m.cleared = "flags";
        Note(m, "record flags reset");
      } else {
        m.cleared = "unknown";
        m.error = "resetting the record flags got no answer (it may have been carried out): " + reader_->LastError();
        Note(m, m.error);
      }
      return;
    }
    DeleteStored(m, count);
  }

  // Deletes the machine's records one position at a time, from the highest down:
  // only positions whose record is stored are touched, and a record that comes in
  // meanwhile (after the highest) is never one of them. A delete that got no answer
  // is looked into before anything else is deleted.
  void DeleteStored(MachineSummary& m, int count) {
    if (count > kHighestDeletablePosition) {
      Note(m, "not cleared: positions above " + std::to_string(kHighestDeletablePosition) + " cannot be deleted");
      return;
    }
    const std::map<int, std::string> keys = keys_;
    // The positions no longer hold what they held from the first delete on.
    ForgetPositions(m, "");
    int p = count;
    for (int tries = 0; p >= 1;) {
      if (reader_->RunChange([&] { return control_.DeloneRecord(port_, p, m.machine); }) == 0) {
        --p;
        tries = 0;
        continue;
      }
      const std::optional<bool> deleted = Deleted(m, p, keys.at(p));
      if (deleted == true) {
        --p;
        tries = 0;
        continue;
      }
      if (!deleted || ++tries >= options_.policy.attempts) {
        m.cleared = !deleted ? "unknown" : p == count ? "no" : "partly";
        m.error =
            "deleting position " + std::to_string(p) +
            (!deleted ? " got no answer, and whether it was carried out could not be read: " : " did not succeed: ") +
            reader_->LastError();
        Note(m, m.error);
        return;
      }
    }
    m.cleared = "all";
    const auto left = reader_->ReadCount(m.machine, true);
    m.arrived_during_clear = left ? *left : 0;
    Note(m, "records deleted" +
                (left && *left > 0 ? "; " + std::to_string(*left) + " came in meanwhile and stay" : std::string()));
  }

  // Whether position `position`, whose record was `key`, was deleted by a delete
  // that got no answer: yes when the machine now holds fewer records, or another
  // record there (one that came in since moved down); nothing when it cannot tell.
  std::optional<bool> Deleted(const MachineSummary& m, int position, const std::string& key) {
    const auto count = reader_->ReadCount(m.machine, true);
    if (!count) return std::nullopt;
    if (*count < position) return true;
    const auto text = reader_->ReadRecord(
        m.machine, position, m.layout, [](const std::string&) { return std::optional<int>(); }, true);
    if (!text) return std::nullopt;
    return RecordKey(*text) != key;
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
  // The machine in hand: the record key at each position known to hold its own
  // record, and the other way round.
  std::map<int, std::string> keys_;
  std::map<std::string, int> owners_;
};

}  // namespace

LineSummary CollectLine(const LineSpec& line, int16_t port, const RunOptions& options, ProgressSink& progress,
                        std::size_t line_index) {
  return Worker(line, port, options, progress, line_index).Run();
}

}  // namespace rivo::collect
