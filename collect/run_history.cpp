/*
 * Writes and reads the run history tables through a SqlConnection, building every statement from
 * the connection's own placeholders so one text serves both dialects. A collector opens a
 * RunHistory and calls Begin for a run id, then TakeLine for each line. It calls Progress while it
 * works to keep the run's beat fresh, and End to record the summary and free its locks. A set of
 * live run ids, shared under a mutex by every RunHistory in the process, lets TakeLine tell this
 * process's running runs from ones whose end never reached the store. ReadRuns and IncompleteLines
 * read the tables back through a StoreReader. MachineColumns keeps run_machines' insert and select
 * in one column order.
 */
#include "collect/run_history.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

#include "collect/host_facts.h"
#include "collect/sql_store.h"
#include "collect/store_schema.h"
#include "collect/summary_json.h"

namespace rivo::collect {
namespace {

// A null column reads as 0, through strtoll in base 10.
int64_t Number(const char* s) { return s ? std::strtoll(s, nullptr, 10) : 0; }
std::string String(const char* s) { return s ? s : ""; }

// {3, 7, 12} gives "3,7,12". No positions gives "", which MissingFrom reads back as an empty list.
std::string MissingText(const std::vector<int>& missing) {
  std::string out;
  for (int p : missing) out += (out.empty() ? "" : ",") + std::to_string(p);
  return out;
}

std::vector<int> MissingFrom(const std::string& text) {
  std::vector<int> out;
  std::istringstream in(text);
  // Empty pieces, as in "" or "3,,7", are skipped; a piece that is not a number becomes 0 through
  // atoi.
  for (std::string part; std::getline(in, part, ',');) {
    if (!part.empty()) out.push_back(std::atoi(part.c_str()));
  }
  return out;
}

int Int(const char* s) { return static_cast<int>(Number(s)); }

// A column of run_machines that holds a fact of a machine's summary: how it is written
// and read back. The insert and the select both go through this table; the columns
// themselves were made by the store's migrations.
struct MachineColumn {
  const char* name;
  SqlValue (*text_of)(const MachineSummary& m);
  void (*read)(MachineSummary& m, const char* text);
};

const std::vector<MachineColumn>& MachineColumns() {
  // Built once, on the first call. End sends values in this order and ReadRuns reads columns in
  // it, so both stay matched only through this one list. With its eleven entries, End's insert
  // carries 13 values once run_id and line are added.
  static const std::vector<MachineColumn> columns = {
      {"machine", [](const MachineSummary& m) -> SqlValue { return std::to_string(m.machine); },
       [](MachineSummary& m, const char* t) { m.machine = Int(t); }},
      {"layout", [](const MachineSummary& m) -> SqlValue { return LayoutName(m.layout); },
       [](MachineSummary& m, const char* t) {
         // Any text other than the charger layout's name, null included, reads back as standard.
         m.layout = String(t) == LayoutName(Layout::kCharger) ? Layout::kCharger : Layout::kStandard;
       }},
      {"record_count",
       [](const MachineSummary& m) -> SqlValue { return m.count ? SqlValue(std::to_string(*m.count)) : std::nullopt; },
       [](MachineSummary& m, const char* t) {
         // A null count leaves m.count as it was, so a summary written without a count reads back
         // without one.
         if (t) m.count = Int(t);
       }},
      {"records_read", [](const MachineSummary& m) -> SqlValue { return std::to_string(m.read); },
       [](MachineSummary& m, const char* t) { m.read = Int(t); }},
      {"already_stored", [](const MachineSummary& m) -> SqlValue { return std::to_string(m.already_stored); },
       [](MachineSummary& m, const char* t) { m.already_stored = Int(t); }},
      {"missing", [](const MachineSummary& m) -> SqlValue { return MissingText(m.missing); },
       [](MachineSummary& m, const char* t) { m.missing = MissingFrom(String(t)); }},
      {"invalid_dates", [](const MachineSummary& m) -> SqlValue { return std::to_string(m.invalid_dates); },
       [](MachineSummary& m, const char* t) { m.invalid_dates = Int(t); }},
      {"refused_reads", [](const MachineSummary& m) -> SqlValue { return std::to_string(m.refused_reads); },
       [](MachineSummary& m, const char* t) { m.refused_reads = Int(t); }},
      {"cleared", [](const MachineSummary& m) -> SqlValue { return m.cleared; },
       [](MachineSummary& m, const char* t) { m.cleared = String(t); }},
      {"arrived_during_clear",
       [](const MachineSummary& m) -> SqlValue { return std::to_string(m.arrived_during_clear); },
       [](MachineSummary& m, const char* t) { m.arrived_during_clear = Int(t); }},
      {"error", [](const MachineSummary& m) -> SqlValue { return m.error; },
       [](MachineSummary& m, const char* t) { m.error = String(t); }},
  };
  return columns;
}

// "machine, layout, ..." in the table's order.
std::string MachineColumnList() {
  std::string out;
  for (const MachineColumn& c : MachineColumns()) out += (out.empty() ? "" : ", ") + std::string(c.name);
  return out;
}

// "$1, $2, ..." or "?1, ?2, ...".
std::string Placeholders(const SqlConnection& c, int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += (i > 1 ? ", " : "") + c.Placeholder(i);
  return out;
}

// The runs of this process that have begun and not ended: a run of this process that
// is not here holds nothing, whatever its row says (its end could not be written).
std::mutex g_live_mutex;
std::set<int64_t> g_live_runs;

// Inserting a run that is already there, or erasing one that is gone, changes nothing, so End and
// the destructor can both clear the same run.
void SetLive(int64_t run, bool live) {
  std::lock_guard lock(g_live_mutex);
  live ? static_cast<void>(g_live_runs.insert(run)) : static_cast<void>(g_live_runs.erase(run));
}

bool IsLiveHere(int64_t run) {
  std::lock_guard lock(g_live_mutex);
  return g_live_runs.count(run) > 0;
}

}  // namespace

std::string LineHolder::Describe() const {
  return "pid " + std::to_string(pid) + " on " + host + " since " + since + " (run " + std::to_string(run) + ")";
}

// Prepare runs on the connection before any method uses the tables.
RunHistory::RunHistory(std::unique_ptr<SqlConnection> c) : c_(std::move(c)) { schema::Prepare(*c_); }
RunHistory::~RunHistory() {
  // Every run begun here is marked not live. A run whose End never ran then holds nothing for this
  // process once its RunHistory is gone, whatever its row says.
  for (int64_t run : begun_) SetLive(run, false);
}

std::unique_ptr<RunHistory> OpenRunHistory(const std::string& location) {
  // The constructor is private, so this friend uses new; std::make_unique could not reach it.
  return std::unique_ptr<RunHistory>(new RunHistory(Connect(location, Access::kWrite)));
}

int64_t RunHistory::Begin(const std::string& site) {
  int64_t id = 0;
  Transaction t(*c_);
  // The run starts with 0 records and a beat of now, so TakeLine counts it live at once. RETURNING
  // id hands back the new row's id, which the callback reads.
  c_->Rows("INSERT INTO runs (host, pid, site, started_at, records, beat) VALUES (" + Placeholders(*c_, 6) +
               ") RETURNING id",
           {HostName(), std::to_string(ProcessId()), site, UtcNow(), "0", std::to_string(UnixSeconds())},
           [&](const Row& row) {
             id = Number(row(0));
             return true;
           });
  t.Commit();
  // The run is marked live only after the commit, so a failed insert leaves nothing in begun_ or
  // the live set.
  begun_.push_back(id);
  SetLive(id, true);
  return id;
}

void RunHistory::Progress(int64_t run, int64_t records) {
  // This runs outside a transaction. Each call moves the beat to now; a run not heard from for
  // kStaleBeatSeconds loses its lines to the next TakeLine.
  c_->Run("UPDATE runs SET records = " + c_->Placeholder(1) + ", beat = " + c_->Placeholder(2) +
              " WHERE id = " + c_->Placeholder(3),
          {std::to_string(records), std::to_string(UnixSeconds()), std::to_string(run)});
}

void RunHistory::End(int64_t run, const RunSummary& summary, int64_t records) {
  // Over, whether or not the store takes its end.
  SetLive(run, false);
  // The end row, the line and machine rows and the freeing of the run's locks all go into this one
  // transaction and one commit.
  Transaction t(*c_);
  c_->Run("UPDATE runs SET ended_at = " + c_->Placeholder(1) + ", outcome = " + c_->Placeholder(2) + ", records = " +
              c_->Placeholder(3) + ", beat = " + c_->Placeholder(4) + " WHERE id = " + c_->Placeholder(5),
          {UtcNow(), summary.Outcome(), std::to_string(records), std::to_string(UnixSeconds()), std::to_string(run)});
  const std::string id = std::to_string(run);
  for (const LineSummary& line : summary.lines) {
    c_->Run("INSERT INTO run_lines (run_id, line, complete, error) VALUES (" + Placeholders(*c_, 4) + ")",
            {id, line.line, line.Complete() ? "1" : "0", line.error});
    for (const MachineSummary& m : line.machines) {
      std::vector<SqlValue> values = {id, line.line};
      // The values are run_id, line, then one value per MachineColumns entry, in the same order as
      // MachineColumnList's names.
      for (const MachineColumn& column : MachineColumns()) values.push_back(column.text_of(m));
      c_->Run("INSERT INTO run_machines (run_id, line, " + MachineColumnList() + ") VALUES (" +
                  Placeholders(*c_, static_cast<int>(values.size())) + ")",
              values);
    }
  }
  // Frees every line this run took, in the same commit as its end.
  c_->Run("DELETE FROM line_locks WHERE run_id = " + c_->Placeholder(1), {id});
  t.Commit();
}

std::optional<LineHolder> RunHistory::TakeLine(const std::string& line, int64_t run) {
  Transaction t(*c_);
  // In SQLite the transaction holds the write lock already; PostgreSQL's row locks
  // cannot lock a row that is not there yet.
  if (c_->Dialect() == sql::Dialect::kPostgres) c_->Script("LOCK TABLE line_locks IN EXCLUSIVE MODE");
  std::optional<LineHolder> holder;
  bool live = false;
  c_->Rows(
      "SELECT l.run_id, l.host, l.pid, l.since, r.beat, r.outcome FROM line_locks l LEFT JOIN runs r ON r.id = "
      "l.run_id WHERE l.line = " +
          c_->Placeholder(1),
      {line}, [&](const Row& row) {
        // Beat and outcome come through the LEFT JOIN, so a lock whose runs row is missing has a
        // null beat and counts as not running.
        holder = LineHolder{Number(row(0)), String(row(1)), Number(row(2)), String(row(3))};
        // Running needs a runs row (a non-null beat) with no outcome yet.
        const bool running = row(4) != nullptr && row(5) == nullptr;
        // A beat 100 s old gives 100 >= 90, so the holder counts as gone and the line is taken
        // over. A null beat reads as 0 and is never fresh.
        const bool beating = UnixSeconds() - Number(row(4)) < kStaleBeatSeconds;
        // Another host's process cannot be checked from here, so only its beat and outcome count.
        // For this same process the live set decides, and for another process on this host
        // ProcessAlive does.
        const bool process = holder->host != HostName()   ? true
                             : holder->pid == ProcessId() ? IsLiveHere(holder->run)
                                                          : ProcessAlive(holder->pid);
        live = running && beating && process;
        // This callback returns false after the lock row, where the other callbacks in this file
        // return true.
        return false;
      });
  // A live lock held by this same run falls through and is rewritten, so retaking a line the run
  // already holds succeeds. Returning here commits nothing, and nothing has been written.
  if (holder && live && holder->run != run) return holder;
  // Deleting before inserting leaves one lock row per line, whether the old holder was stale,
  // dead, this run or absent.
  c_->Run("DELETE FROM line_locks WHERE line = " + c_->Placeholder(1), {line});
  c_->Run("INSERT INTO line_locks (line, run_id, host, pid, since) VALUES (" + Placeholders(*c_, 5) + ")",
          {line, std::to_string(run), HostName(), std::to_string(ProcessId()), UtcNow()});
  t.Commit();
  return std::nullopt;
}

std::string RunRecord::ToJson() const {
  Json j;
  j["run"] = id;
  j["host"] = host;
  j["pid"] = pid;
  j["site"] = site;
  j["started_at"] = started_at;
  // A run still going has an empty ended_at, which shows as JSON null.
  j["ended_at"] = ended_at.empty() ? Json(nullptr) : Json(ended_at);
  j["outcome"] = outcome;
  j["records"] = records;
  // Only the outcome "complete" gives true; "running" and "abandoned" give false.
  j["complete"] = outcome == "complete";
  j["lines"] = LinesJson(summary.lines);
  return JsonText(j);
}

std::vector<RunRecord> ReadRuns(StoreReader& reader, int count) {
  std::vector<RunRecord> runs;
  // A store at schema version 0 keeps no runs, so the list stays empty.
  if (reader.SchemaVersion() < 1) return runs;
  reader.Rows(
      "SELECT id, host, pid, site, started_at, ended_at, outcome, records, beat FROM runs ORDER BY id DESC LIMIT " +
          reader.Placeholder(1),
      {std::to_string(count)}, [&](const Row& row) {
        RunRecord r;
        r.id = Number(row(0));
        r.host = String(row(1));
        r.pid = Number(row(2));
        r.site = String(row(3));
        r.started_at = String(row(4));
        r.ended_at = String(row(5));
        // A stored outcome wins. With none, a beat 30 s old reads "running" and one 200 s old
        // reads "abandoned", against kStaleBeatSeconds of 90.
        r.outcome = row(6) ? row(6) : UnixSeconds() - Number(row(8)) < kStaleBeatSeconds ? "running" : "abandoned";
        r.records = Number(row(7));
        runs.push_back(std::move(r));
        return true;
      });
  // Read after the runs: a PostgreSQL connection streams one result at a time.
  for (RunRecord& r : runs) {
    const std::vector<std::string> id = {std::to_string(r.id)};
    reader.Rows("SELECT line, error FROM run_lines WHERE run_id = " + reader.Placeholder(1) + " ORDER BY line", id,
                [&](const Row& row) {
                  // Lines come in name order, each with no machines yet; the machine query below
                  // fills them.
                  r.summary.lines.push_back({String(row(0)), String(row(1)), {}});
                  return true;
                });
    // Column 0 is the line, then the table's columns in its order.
    reader.Rows("SELECT line, " + MachineColumnList() + " FROM run_machines WHERE run_id = " + reader.Placeholder(1) +
                    " ORDER BY line, machine",
                id, [&](const Row& row) {
                  MachineSummary m;
                  int at = 1;
                  for (const MachineColumn& column : MachineColumns()) column.read(m, row(at++));
                  // A machine row joins the line of the same name. One whose line has no run_lines
                  // row is dropped.
                  for (LineSummary& line : r.summary.lines) {
                    if (line.line == String(row(0))) line.machines.push_back(std::move(m));
                  }
                  return true;
                });
  }
  return runs;
}

std::vector<std::string> IncompleteLines(StoreReader& reader) {
  std::vector<std::string> out;
  if (reader.SchemaVersion() < 1) return out;
  reader.Rows(
      "SELECT line FROM run_lines l WHERE complete = 0 AND run_id = "
      "(SELECT max(run_id) FROM run_lines r WHERE r.line = l.line) ORDER BY line",
      {}, [&](const Row& row) {
        out.push_back(String(row(0)));
        return true;
      });
  return out;
}

}  // namespace rivo::collect
