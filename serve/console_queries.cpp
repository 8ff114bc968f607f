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
  return (where.empty() ? " WHERE " : where + " AND ") + condition;
}

std::optional<std::chrono::sys_days> Day(const std::string& text) {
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
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace

bool LineStatus::NeedsAttention() const {
  return std::any_of(machines.begin(), machines.end(), [](const MachineStatus& m) { return m.NeedsAttention(); });
}

namespace {

struct MachineKey {
  std::string line;
  int machine;
};

// The status of every machine, or of `only` that one.
std::map<std::pair<std::string, int>, MachineStatus> ReadStatuses(collect::StoreReader& reader,
                                                                  const collect::Site* site,
                                                                  const std::optional<MachineKey>& only) {
  std::map<std::pair<std::string, int>, MachineStatus> machines;
  auto at = [&](const std::string& line, int machine) -> MachineStatus& {
    MachineStatus& m = machines[{line, machine}];
    m.line = line;
    m.machine = machine;
    return m;
  };
  if (site) {
    for (const collect::LineSpec& line : site->lines) {
      for (const collect::MachineEntry& e : line.machines) {
        if (!only || (only->line == line.name && only->machine == e.number)) at(line.name, e.number).in_site = true;
      }
    }
  }
  std::string where;
  std::vector<std::string> params;
  if (only) {
    where = " WHERE line = " + reader.Placeholder(1) + " AND machine = " + reader.Placeholder(2);
    params = {only->line, std::to_string(only->machine)};
    at(only->line, only->machine);
  }
  reader.Rows(
      "SELECT line, machine, count(*), sum(amount_hundredths), sum(1 - date_valid), "
      "max(CASE WHEN date_valid = 1 THEN recorded_at END), max(collected_at) FROM records" +
          where + " GROUP BY line, machine",
      params, [&](const collect::Row& row) {
        MachineStatus& m = at(Text(row, 0), static_cast<int>(Int(row, 1)));
        m.records = Int(row, 2);
        m.amount = Int(row, 3);
        m.undated = Int(row, 4);
        m.newest_record = Text(row, 5);
        m.last_collected = Text(row, 6);
        return true;
      });
  reader.Rows("SELECT line, machine, count(*), max(position) FROM positions" + where + " GROUP BY line, machine",
              params, [&](const collect::Row& row) {
                MachineStatus& m = at(Text(row, 0), static_cast<int>(Int(row, 1)));
                m.positions = static_cast<int>(Int(row, 2));
                m.highest_position = static_cast<int>(Int(row, 3));
                m.missing = m.highest_position - m.positions;
                return true;
              });
  return machines;
}

}  // namespace

Overview ReadOverview(collect::StoreReader& reader, const collect::Site* site) {
  Overview out;
  for (auto& [key, m] : ReadStatuses(reader, site, std::nullopt)) {
    if (out.lines.empty() || out.lines.back().name != m.line) out.lines.push_back({m.line, {}});
    out.records += m.records;
    out.missing += m.missing;
    out.newest_record = std::max(out.newest_record, m.newest_record);
    out.lines.back().machines.push_back(std::move(m));
  }
  return out;
}

MachineStatus ReadMachineStatus(collect::StoreReader& reader, const collect::Site* site, const std::string& line,
                                int machine) {
  return ReadStatuses(reader, site, MachineKey{line, machine}).begin()->second;
}

std::vector<int> MissingPositions(collect::StoreReader& reader, const std::string& line, int machine, int limit) {
  std::vector<int> out;
  int expected = 1;
  reader.Rows("SELECT position FROM positions WHERE line = " + reader.Placeholder(1) +
                  " AND machine = " + reader.Placeholder(2) + " ORDER BY position",
              {line, std::to_string(machine)}, [&](const collect::Row& row) {
                const int position = static_cast<int>(Int(row, 0));
                for (; expected < position && static_cast<int>(out.size()) < limit; ++expected) out.push_back(expected);
                expected = position + 1;
                return static_cast<int>(out.size()) < limit;
              });
  return out;
}

DailySeries ReadDailySums(collect::StoreReader& reader, const collect::RecordFilter& filter) {
  const collect::sql::Query where = Where(reader, filter);
  DailySeries out;
  std::vector<DaySums> found;
  reader.Rows("SELECT substr(recorded_at, 1, 10) AS day, count(*), sum(amount_hundredths) FROM records" +
                  And(where.text, "date_valid = 1") + " GROUP BY day ORDER BY day",
              where.params, [&](const collect::Row& row) {
                found.push_back({Text(row, 0), Int(row, 1), Int(row, 2)});
                return true;
              });
  if (!filter.from && !filter.to) {
    reader.Rows("SELECT count(*) FROM records" + And(where.text, "date_valid = 0"), where.params,
                [&](const collect::Row& row) {
                  out.undated = Int(row, 0);
                  return false;
                });
  }
  const auto first = found.empty() ? std::nullopt : Day(found.front().day);
  const auto last = found.empty() ? std::nullopt : Day(found.back().day);
  if (!first || !last || (*last - *first).count() >= kMaxFilledDays) {
    out.days = std::move(found);
    return out;
  }
  std::size_t next = 0;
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
                  page.next_before = page.rows.back().seq;
                  return false;
                }
                page.rows.push_back({Int(row, collect::sql::kRecordColumnCount), collect::sql::RecordFromRow(row)});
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
        CardMachine m{Text(row, 0), static_cast<int>(Int(row, 1)), Int(row, 2), Int(row, 3), Text(row, 4),
                      Text(row, 5)};
        out.records += m.records;
        out.amount += m.amount;
        out.machines.push_back(std::move(m));
        return true;
      });
  return out;
}

}  // namespace rivo::serve
