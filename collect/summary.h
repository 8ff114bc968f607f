// What a collection run did, per line and machine, and what it means for the exit status.
//
// The summary is one JSON object on standard output at the end of `rivo collect`:
//   {"complete": false, "lines": [{"line": "A", "error": "", "machines": [
//     {"machine": 1, "layout": "standard", "count": 200, "read": 150, "already_stored": 50,
//      "missing": [17], "invalid_dates": 0, "refused_reads": 0, "cleared": "no",
//      "arrived_during_clear": 0, "error": ""}]}]}
//   read            records read and stored by this run
//   already_stored  positions whose own record an earlier run (or another collector) stored
//   missing         positions that could not be read (or, after "error", were not tried)
//   invalid_dates   stored records whose date and time is not a real one (kept, marked)
//   refused_reads   replies refused as stale: another position's record, or no record text
//   cleared         "no"; "flags" / "all" when the machine was cleared after its records were
//                   stored; "partly" when deleting stopped part way (what is left is stored
//                   and stays); "unknown" when a clearing command got no answer and the
//                   machine could not tell whether it was carried out
//   arrived_during_clear  records that came in while the machine was cleared ("all"): they
//                   stay on the machine for the next run
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/site.h"

namespace rivo::collect {

struct MachineSummary {
  int machine = 0;
  Layout layout = Layout::kStandard;
  std::optional<int> count;  // nothing when it could not be read
  int read = 0;
  int already_stored = 0;
  std::vector<int> missing;
  int invalid_dates = 0;
  int refused_reads = 0;
  std::string cleared = "no";
  int arrived_during_clear = 0;
  std::string error;

  bool Complete() const { return count && missing.empty() && error.empty(); }
};

struct LineSummary {
  std::string line;
  std::string error;  // the line could not be worked (a busy or missing port, a store failure)
  std::vector<MachineSummary> machines;

  bool Complete() const;
};

struct RunSummary {
  std::vector<LineSummary> lines;
  bool stopped = false;  // the pass was asked to stop before it was done

  bool Complete() const;
  // What the run history says of the pass: "stopped" when asked to stop, else
  // "failed" when a line or a machine could not be worked (a port, a record count, the
  // store), else "missing" when positions could not be read, else "complete".
  std::string Outcome() const;
  std::string ToJson() const;
};

// 0 when every record of every machine is stored, 1 when anything is missing or a
// line or machine could not be read. (2, for a bad site or store, is the command's.)
int ExitStatus(const RunSummary& summary);

}  // namespace rivo::collect
