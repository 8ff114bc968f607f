/*
 * Answers the console's questions with SQL through a StoreReader: per-machine status for the
 * overview, missing positions, daily sums, pages of records and a card's totals. A status joins
 * three sources: the machines the site lists, record totals kept incrementally by RecordTotals,
 * and position counts cached by PositionTotals. Both caches live in the caller's OverviewTotals
 * and lock themselves. Row callbacks return true to go on reading and false to stop. A NULL column
 * reads as 0 or "".
 */
#include "serve/console_queries.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <utility>

#include "collect/store_sql.h"

namespace rivo::serve {
namespace {

int64_t Int(const collect::Row& row, int column) {
  const char* s = row(column);
  // strtoll stops at the first character that is not a digit; "1234" gives 1234 and NULL gives 0.
  return s ? std::strtoll(s, nullptr, 10) : 0;
}

std::string Text(const collect::Row& row, int column) {
  const char* s = row(column);
  return s ? s : "";
}

collect::sql::Query Where(collect::StoreReader& reader, const collect::RecordFilter& filter) {
  return collect::sql::FilterWhere(filter, [&](int n) { return reader.Placeholder(n); });
}

// " WHERE a" or " WHERE a AND b": `condition` added to a filter's clause.
std::string And(const std::string& where, const std::string& condition) {
  // For example, "" with "x = 1" gives " WHERE x = 1", and " WHERE a = ?" with "x = 1" gives "
  // WHERE a = ? AND x = 1".
  return (where.empty() ? " WHERE " : where + " AND ") + condition;
}

std::optional<std::chrono::sys_days> Day(const std::string& text) {
  // Reads only "yyyy-mm-dd" from the first ten characters, and the separators are not checked.
  // "2024-02-30 ..." is not a real day, so it gives nothing.
  if (text.size() < 10) return std::nullopt;
  const int y = std::atoi(text.substr(0, 4).c_str());
  const unsigned m = static_cast<unsigned>(std::atoi(text.substr(5, 2).c_str()));
  const unsigned d = static_cast<unsigned>(std::atoi(text.substr(8, 2).c_str()));
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

std::string DayText(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char text[16];
  // Zero-padded so the text equals substr(recorded_at, 1, 10) of a stored record, which the
  // filling in ReadDailySums compares against.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace

bool LineStatus::NeedsAttention() const {
  return std::any_of(machines.begin(), machines.end(), [](const MachineStatus& m) { return m.NeedsAttention(); });
}

void RecordTotals::Update(collect::StoreReader& reader) {
  const std::lock_guard lock(mutex_);
  // For example, a last_place_ of 25000 reads every row with seq above 15000. The first update
  // starts at 0 and reads everything.
  const int64_t from = std::max<int64_t>(0, last_place_ - kRecheckedPlaces);
  int64_t highest = last_place_;
  // One pass in stored order, summed here: a GROUP BY would walk an index and fetch
  // every row out of order.
  reader.Rows(
      "SELECT line, machine, amount_hundredths, date_valid, recorded_at, collected_at, seq FROM records "
      "WHERE seq > " +
          reader.Placeholder(1) + " ORDER BY seq",
      {std::to_string(from)}, [&](const collect::Row& row) {
        const int64_t place = Int(row, 6);
        // A rechecked place that was already counted is skipped. A place in that window that is
        // not in recent_ committed late, so it is counted now.
        if (place <= last_place_ && recent_.count(place)) return true;
        recent_.insert(place);
        highest = std::max(highest, place);
        MachineTotals& t = totals_[{Text(row, 0), static_cast<int>(Int(row, 1))}];
        ++t.records;
        t.amount += Int(row, 2);
        const char* collected = row(5);
        // Compared as text; "" sorts below any date, so the first value found replaces it.
        if (collected && t.last_collected < collected) t.last_collected = collected;
        if (Int(row, 3) == 1) {
          const char* recorded = row(4);
          if (recorded && t.newest_record < recorded) t.newest_record = recorded;
        } else {
          // A date_valid other than 1 counts as undated and leaves newest_record alone.
          ++t.undated;
        }
        return true;
      });
  last_place_ = highest;
  // Keeps only the places the next update will recheck. Places at or below last_place_ -
  // kRecheckedPlaces are never read again, so they are forgotten.
  recent_.erase(recent_.begin(), recent_.upper_bound(last_place_ - kRecheckedPlaces));
}

std::map<MachineKey, MachineTotals> RecordTotals::Snapshot() const {
  const std::lock_guard lock(mutex_);
  // Returns a copy, so callers use it without holding the lock while an update runs.
  return totals_;
}

std::map<MachineKey, MachinePositions> PositionTotals::Get(collect::StoreReader& reader, bool recount) {
  const std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // The first call always counts. After that, a count that took 10 ms is redone on each call,
  // while one that took 200 ms is served for 30 s unless `recount` forces a new count.
  if (recount || !counted_at_ || took_ < kSlowCount || now - *counted_at_ > kReuseFor) {
    std::map<MachineKey, MachinePositions> counted;
    reader.Rows("SELECT line, machine, count(*), max(position) FROM positions GROUP BY line, machine", {},
                [&](const collect::Row& row) {
                  counted[{Text(row, 0), static_cast<int>(Int(row, 1))}] = {static_cast<int>(Int(row, 2)),
                                                                            static_cast<int>(Int(row, 3))};
                  return true;
                });
    positions_ = std::move(counted);
    counted_at_ = now;
    // How long the query took; this decides whether the next call may reuse the count.
    took_ = std::chrono::steady_clock::now() - now;
  }
  return positions_;
}

namespace {

void SetPositions(MachineStatus& m, const MachinePositions& p) {
  m.positions = p.count;
  m.highest_position = p.highest;
  // For example, positions 1, 2, 4 and 7 give count 4, highest 7 and missing 3.
  m.missing = p.highest - p.count;
}

// The status of every machine, or of `only` that one.
std::map<MachineKey, MachineStatus> ReadStatuses(collect::StoreReader& reader, const collect::Site* site,
                                                 OverviewTotals& totals, const std::optional<MachineKey>& only) {
  std::map<MachineKey, MachineStatus> machines;
  // Makes the entry on first use and names it, so entries coming from the site, the totals or the
  // positions all carry their line and machine.
  auto at = [&](const std::string& line, int machine) -> MachineStatus& {
    MachineStatus& m = machines[{line, machine}];
    m.line = line;
    m.machine = machine;
    return m;
  };
  if (site) {
    for (const collect::LineSpec& line : site->lines) {
      for (const collect::MachineEntry& e : line.machines) {
        if (!only || (only->first == line.name && only->second == e.number)) at(line.name, e.number).in_site = true;
      }
    }
  }
  // The totals are brought up to date on every status read, including a read for one machine.
  totals.records.Update(reader);
  for (const auto& [key, t] : totals.records.Snapshot()) {
    if (only && key != *only) continue;
    MachineStatus& m = at(key.first, key.second);
    m.records = t.records;
    m.amount = t.amount;
    m.undated = t.undated;
    m.newest_record = t.newest_record;
    m.last_collected = t.last_collected;
  }
  if (!only) {
    // All machines take the cached position counts.
    for (const auto& [key, p] : totals.positions.Get(reader)) SetPositions(at(key.first, key.second), p);
    return machines;
  }
  // The entry is made even when nothing is stored or listed, so the returned map holds exactly
  // this one key.
  MachineStatus& m = at(only->first, only->second);
  reader.Rows("SELECT count(*), max(position) FROM positions WHERE line = " + reader.Placeholder(1) +
                  " AND machine = " + reader.Placeholder(2),
              {only->first, std::to_string(only->second)}, [&](const collect::Row& row) {
                SetPositions(m, {static_cast<int>(Int(row, 0)), static_cast<int>(Int(row, 1))});
                // The aggregate yields one row; returning false ends the read after it.
                return false;
              });
  return machines;
}

}  // namespace

Overview ReadOverview(collect::StoreReader& reader, const collect::Site* site, OverviewTotals& totals) {
  Overview out;
  for (auto& [key, m] : ReadStatuses(reader, site, totals, std::nullopt)) {
    // The map is ordered by line, then machine, so one line's machines come together; a new
    // LineStatus starts only when the name changes.
    if (out.lines.empty() || out.lines.back().name != m.line) out.lines.push_back({m.line, {}});
    out.records += m.records;
    out.missing += m.missing;
    // This is a text maximum of dates. Machines with no real date give "" and change nothing.
    out.newest_record = std::max(out.newest_record, m.newest_record);
    out.lines.back().machines.push_back(std::move(m));
  }
  return out;
}

MachineStatus ReadMachineStatus(collect::StoreReader& reader, const collect::Site* site, OverviewTotals& totals,
                                const std::string& line, int machine) {
  // With `only` set, ReadStatuses returns a map holding just that key, so begin() is that machine.
  return ReadStatuses(reader, site, totals, MachineKey{line, machine}).begin()->second;
}

std::vector<int> MissingPositions(collect::StoreReader& reader, const std::string& line, int machine, int limit) {
  std::vector<int> out;
  int expected = 1;
  reader.Rows("SELECT position FROM positions WHERE line = " + reader.Placeholder(1) +
                  " AND machine = " + reader.Placeholder(2) + " ORDER BY position",
              {line, std::to_string(machine)}, [&](const collect::Row& row) {
                const int position = static_cast<int>(Int(row, 0));
                // Fills the gap before each stored position; positions 2, 3 and 6 give 1, 4 and 5.
                // Nothing above the highest position is reported.
                for (; expected < position && static_cast<int>(out.size()) < limit; ++expected) out.push_back(expected);
                expected = position + 1;
                // Stops the query once `limit` positions have been found.
                return static_cast<int>(out.size()) < limit;
              });
  return out;
}

DailySeries ReadDailySums(collect::StoreReader& reader, const collect::RecordFilter& filter) {
  const collect::sql::Query where = Where(reader, filter);
  DailySeries out;
  std::vector<DaySums> found;
  // Only real dates are grouped. The day is the first ten characters of recorded_at.
  reader.Rows("SELECT substr(recorded_at, 1, 10) AS day, count(*), sum(amount_hundredths) FROM records" +
                  And(where.text, "date_valid = 1") + " GROUP BY day ORDER BY day",
              where.params, [&](const collect::Row& row) {
                found.push_back({Text(row, 0), Int(row, 1), Int(row, 2)});
                return true;
              });
  // Undated records are counted only when no date bound is set; otherwise undated stays 0.
  if (!filter.from && !filter.to) {
    reader.Rows("SELECT count(*) FROM records" + And(where.text, "date_valid = 0"), where.params,
                [&](const collect::Row& row) {
                  out.undated = Int(row, 0);
                  return false;
                });
  }
  const auto first = found.empty() ? std::nullopt : Day(found.front().day);
  const auto last = found.empty() ? std::nullopt : Day(found.back().day);
  // The days are left unfilled when there are none, when the first or last day cannot be read, or
  // when the span is kMaxFilledDays or more.
  if (!first || !last || (*last - *first).count() >= kMaxFilledDays) {
    out.days = std::move(found);
    return out;
  }
  std::size_t next = 0;
  // For example, found days 2024-03-01 and 2024-03-04 give four entries, with the 2nd and 3rd at
  // zero. found is in day order, so `next` only moves forward.
  for (std::chrono::sys_days day = *first; day <= *last; day += std::chrono::days{1}) {
    const std::string text = DayText(day);
    if (next < found.size() && found[next].day == text) {
      out.days.push_back(found[next++]);
    } else {
      out.days.push_back({text, 0, 0});
    }
  }
  return out;
}

RecordPage ReadRecordPage(collect::StoreReader& reader, const collect::RecordFilter& filter,
                          std::optional<int64_t> before, int size) {
  collect::sql::Query where = Where(reader, filter);
  if (before) {
    where.params.push_back(std::to_string(*before));
    where.text = And(where.text, "seq < " + reader.Placeholder(static_cast<int>(where.params.size())));
  }
  RecordPage page;
  reader.Rows("SELECT " + collect::sql::RecordColumns() + ", seq FROM records" + where.text +
                  " ORDER BY seq DESC LIMIT " + std::to_string(size + 1),
              where.params, [&](const collect::Row& row) {
                if (static_cast<int>(page.rows.size()) == size) {
                  // The oldest row kept, so the next page starts just below it. For example, size
                  // 50 with 51 rows found gives 50 rows and the 50th row's seq.
                  page.next_before = page.rows.back().seq;
                  return false;
                }
                // seq is selected after the record's columns, so it sits at index
                // RecordColumnCount().
                page.rows.push_back({Int(row, collect::sql::RecordColumnCount()), collect::sql::RecordFromRow(row)});
                return true;
              });
  return page;
}

CardTotals ReadCardTotals(collect::StoreReader& reader, int64_t card) {
  CardTotals out;
  out.card = card;
  reader.Rows(
      "SELECT line, machine, count(*), sum(amount_hundredths), "
      "min(CASE WHEN date_valid = 1 THEN recorded_at END), max(CASE WHEN date_valid = 1 THEN recorded_at END) "
      "FROM records WHERE card = " +
          reader.Placeholder(1) + " GROUP BY line, machine ORDER BY line, machine",
      {std::to_string(card)}, [&](const collect::Row& row) {
        // The min and max cover real dates only. A machine whose records have none gives NULL,
        // which reads as "".
        CardMachine m{Text(row, 0), static_cast<int>(Int(row, 1)), Int(row, 2), Int(row, 3), Text(row, 4),
                      Text(row, 5)};
        out.records += m.records;
        out.amount += m.amount;
        // A card with no records gives no machines and zero totals.
        out.machines.push_back(std::move(m));
        return true;
      });
  return out;
}

}  // namespace rivo::serve
