// What every collection pass did, kept in the store beside the records:
//
//   runs          one row a pass: host, process id, site file, start and end (UTC),
//                 outcome (RunSummary::Outcome: complete, missing, failed, stopped; null
//                 while it runs), records committed so far, and its beat: when it last
//                 said it was alive (seconds since 1970), every few seconds while it runs
//   run_lines     one row per line of a finished pass: complete or not, its error
//   run_machines  one row per machine of a finished pass: what the summary says of it
//                 (count, read, already stored, missing positions, invalid dates,
//                 refused reads, cleared, arrived during clear, error)
//   line_locks    which pass is collecting a line now
//
// A line is collected by one pass at a time, whichever computer runs it: a pass takes
// each of its lines before it opens any port, and a line held by another live pass is
// not worked ("line A is being collected by ..."). A holder is live while its run has
// not ended, its beat is fresh, and (on this computer) its process still runs, or (in
// this process) it is a run of a RunHistory that has not ended it and still exists: a
// collector killed or gone with its computer holds nothing for long, and a pass whose
// end the store did not take holds nothing for the next pass of its process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collect/store_reader.h"
#include "collect/summary.h"

namespace rivo::collect {

// A beat older than this is a pass that is gone.
inline constexpr int kStaleBeatSeconds = 90;

struct LineHolder {
  int64_t run = 0;
  std::string host;
  int64_t pid = 0;
  std::string since;  // UTC

  std::string Describe() const;  // "pid 812 on host-b since 2026-12-12T14:03:05Z (run 7)"
};

class SqlConnection;

// A collector's view of the history, on a connection of its own.
class RunHistory {
 public:
  ~RunHistory();
  // A run row for this process and `site`, started now; its id.
  int64_t Begin(const std::string& site);
  // Records committed so far; the beat that keeps the run's lines its own.
  void Progress(int64_t run, int64_t records);
  // The pass's end: its outcome, lines and machines; its lines are free again.
  void End(int64_t run, const RunSummary& summary, int64_t records);
  // Takes `line` for `run`; nothing when taken, else the live pass holding it.
  std::optional<LineHolder> TakeLine(const std::string& line, int64_t run);

 private:
  friend std::unique_ptr<RunHistory> OpenRunHistory(const std::string& location);
  explicit RunHistory(std::unique_ptr<SqlConnection> c);
  std::unique_ptr<SqlConnection> c_;
  std::vector<int64_t> begun_;  // over when this ends, if not before
};

// Throws StoreError (as OpenStore).
std::unique_ptr<RunHistory> OpenRunHistory(const std::string& location);

// A pass as the history keeps it.
struct RunRecord {
  int64_t id = 0;
  std::string host;
  int64_t pid = 0;
  std::string site;
  std::string started_at;
  std::string ended_at;  // "" while it runs
  // The outcome; "running" while its beat is fresh, "abandoned" when the pass went
  // away without ending (killed, its computer gone).
  std::string outcome;
  int64_t records = 0;
  RunSummary summary;  // its lines and machines (none while it runs)

  std::string ToJson() const;
};

// The last `count` passes, newest first. A store made before run history was kept
// (schema version 0) has none.
std::vector<RunRecord> ReadRuns(StoreReader& reader, int count);

// The lines whose last finished pass was not complete.
std::vector<std::string> IncompleteLines(StoreReader& reader);

}  // namespace rivo::collect
