// What the console reads from a record store: every question it asks, each answered
// by SELECTs with bound parameters through a read-only reader (collect/store_reader.h).
// Amounts are whole hundredths, as stored; dates are the records' own texts
// ("yyyy-mm-dd hh:mm:ss"), compared as text, which orders them as dates.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "collect/site.h"
#include "collect/store_reader.h"

namespace rivo::serve {

struct MachineStatus {
  std::string line;
  int machine = 0;
  bool in_site = false;  // listed in the site file the console was given
  int64_t records = 0;
  int64_t amount = 0;
  int64_t undated = 0;         // records whose date and time is not a real one
  std::string newest_record;   // the latest real recorded_at, "" when none
  std::string last_collected;  // the latest collected_at, "" when none
  int positions = 0;           // positions whose record is noted
  int highest_position = 0;
  // Positions from 1 to the highest noted one that hold no stored record: what a
  // collection could not read (or has not read yet).
  int missing = 0;

  // Nothing stored at all, or positions missing.
  bool NeedsAttention() const { return records == 0 || missing > 0; }
};

struct LineStatus {
  std::string name;
  std::vector<MachineStatus> machines;  // by machine number

  bool NeedsAttention() const;
};

struct Overview {
  std::vector<LineStatus> lines;  // by name
  int64_t records = 0;
  std::string newest_record;
  int missing = 0;
};

// What the overview says of one machine's records.
struct MachineTotals {
  int64_t records = 0;
  int64_t amount = 0;
  int64_t undated = 0;
  std::string newest_record;  // real dates only
  std::string last_collected;
};

using MachineKey = std::pair<std::string, int>;  // line, machine

// The records' totals per machine, kept between requests. Records are only ever
// added to a store, so each Update reads just those stored since the last one (by
// their place in stored order) and the overview costs what was added, not what is
// stored. On a shared server, transactions of several collectors may commit out of
// the order of their places: the last kRecheckedPlaces places are read again on
// every update, and a record already counted is not counted twice.
class RecordTotals {
 public:
  static constexpr int64_t kRecheckedPlaces = 10000;

  void Update(collect::StoreReader& reader);
  std::map<MachineKey, MachineTotals> Snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<MachineKey, MachineTotals> totals_;
  int64_t last_place_ = 0;
  std::set<int64_t> recent_;  // places counted among the rechecked ones
};

struct MachinePositions {
  int count = 0;
  int highest = 0;
};

// The positions noted per machine. They change in place (a machine cleared forgets
// them), so they are counted whole; their number is bounded by what the machines
// hold, not by what is stored. When a count took longer than kSlowCount, it serves
// for up to kReuseFor, so machines that hold many records do not make every overview
// wait (the console's keeper recounts in the background before then).
class PositionTotals {
 public:
  static constexpr std::chrono::milliseconds kSlowCount{50};
  static constexpr std::chrono::seconds kReuseFor{30};

  std::map<MachineKey, MachinePositions> Get(collect::StoreReader& reader, bool recount = false);

 private:
  std::mutex mutex_;
  std::map<MachineKey, MachinePositions> positions_;
  std::optional<std::chrono::steady_clock::time_point> counted_at_;
  std::chrono::steady_clock::duration took_{};
};

// What the overview keeps between requests.
struct OverviewTotals {
  RecordTotals records;
  PositionTotals positions;
};

// Every line and machine the store holds records or positions of, joined with those
// the site lists (which show even with nothing stored). Brings `totals` up to date.
Overview ReadOverview(collect::StoreReader& reader, const collect::Site* site, OverviewTotals& totals);

// One machine's line of the overview (all zero when nothing of it is stored); its
// positions are counted afresh.
MachineStatus ReadMachineStatus(collect::StoreReader& reader, const collect::Site* site, OverviewTotals& totals,
                                const std::string& line, int machine);

// The positions of a machine, from 1 to the highest noted, that hold no stored
// record: the first `limit` of them.
std::vector<int> MissingPositions(collect::StoreReader& reader, const std::string& line, int machine, int limit);

struct DaySums {
  std::string day;  // "yyyy-mm-dd"
  int64_t count = 0;
  int64_t amount = 0;
};

struct DailySeries {
  // Every day from the first to the last with records (days without any at zero),
  // so a chart's gaps are real; only days with records when the span is longer
  // than kMaxFilledDays.
  std::vector<DaySums> days;
  int64_t undated = 0;  // records the filter lets through that no day can hold
};

inline constexpr int kMaxFilledDays = 3700;

// Counts and amounts per day of the records the filter lets through.
DailySeries ReadDailySums(collect::StoreReader& reader, const collect::RecordFilter& filter);

struct RecordRow {
  int64_t seq = 0;  // the record's place in stored order
  collect::StoredRecord record;
};

struct RecordPage {
  std::vector<RecordRow> rows;         // newest stored first
  std::optional<int64_t> next_before;  // the `before` of the next page, when there is one
};

// Up to `size` records the filter lets through, stored before `before` (the whole
// store when unset), newest first.
RecordPage ReadRecordPage(collect::StoreReader& reader, const collect::RecordFilter& filter,
                          std::optional<int64_t> before, int size);

struct CardMachine {
  std::string line;
  int machine = 0;
  int64_t records = 0;
  int64_t amount = 0;
  std::string first_record, last_record;  // real dates only; "" when none
};

struct CardTotals {
  int64_t card = 0;
  std::vector<CardMachine> machines;  // by line, then machine
  int64_t records = 0;
  int64_t amount = 0;
};

CardTotals ReadCardTotals(collect::StoreReader& reader, int64_t card);

}  // namespace rivo::serve
