// Where collected records live: an embedded SQLite file by default, or a site's
// PostgreSQL server shared by several collector PCs. Both keep the same tables:
//
//   records    one row per record: the line and machine it came from, the position it
//              was read at, its text exactly as the control gave it, the decoded fields
//              (amount in whole hundredths), whether its date and time was a real one,
//              when it was collected and by which collector. A record is identified by
//              (line, machine, record_key), record_key being its text without the record
//              byte (the machine's read-out flag, which reading changes): storing the same
//              record again, from a rerun or another collector, stores nothing.
//   positions  which record each position of a machine held when it was read, so a
//              resumed run reads only what is not stored yet.
//   runs, run_lines, run_machines, line_locks: the run history (collect/run_history.h).
//
// A store is used by one thread at a time (a line's worker and its store writer take
// turns); each line's worker opens its own. Failures throw StoreError with the
// database's own words.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "collect/record_fields.h"
#include "collect/site.h"

namespace rivo::collect {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct StoredRecord {
  std::string line;
  int machine = 0;
  int position = 0;
  Layout layout = Layout::kStandard;
  std::string text;
  RecordFields fields;
  std::string collected_at;  // UTC, "2026-12-12T14:03:05Z"
  std::string collector;
};

struct RecordFilter {
  std::optional<std::string> line;
  std::optional<int> machine;
  std::optional<int64_t> card;
  std::optional<std::string> from;  // "yyyy-mm-dd[ hh:mm:ss]", inclusive
  std::optional<std::string> to;    // inclusive; a bare date means its whole day
};

// Whether `text` is a date a filter takes: "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss", a
// real day of the calendar and a real time of day.
bool IsFilterDate(const std::string& text);

// What can hand out stored records: a store, or a read-only view of one.
class RecordSource {
 public:
  virtual ~RecordSource() = default;

  // Every record the filter lets through, in the order they were stored, one at a
  // time: memory stays flat however many there are. `each` returns false to stop.
  virtual void Each(const RecordFilter& filter, const std::function<bool(const StoredRecord&)>& each) = 0;
};

class RecordStore : public RecordSource {
 public:
  // The positions of a machine already stored, each with its record's key.
  virtual std::map<int, std::string> Positions(const std::string& line, int machine) = 0;

  // Stores each record (a record stored already stays as it is) and notes its
  // position, all in one transaction. Returns how many were new.
  virtual int Commit(const std::vector<StoredRecord>& batch) = 0;

  // The machine's positions no longer hold what they held (it was cleared): forget them.
  virtual void ForgetPositions(const std::string& line, int machine) = 0;

  // Everything committed so far survives a power loss once this returns.
  virtual void MakeDurable() = 0;
};

// "postgresql://..." or "postgres://..." (libpq's connection URI) opens the server;
// anything else is a SQLite file, made when missing in a folder that exists. The
// store is made, or brought up to this program's schema, as collect/store_schema.h
// says; a store that is not ours, newer or read-only is refused untouched.
std::unique_ptr<RecordStore> OpenStore(const std::string& location);

bool IsServerLocation(const std::string& location);

}  // namespace rivo::collect
