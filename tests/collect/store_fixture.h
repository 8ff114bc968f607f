// A fresh, empty store of either kind for each test: a SQLite file in a temporary
// folder, or a database of its own on the PostgreSQL server that pg_virtualenv
// started (skipped when there is none).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "collect/store.h"

namespace rivo::testkit {

enum class StoreKind { kSqlite, kPostgres };

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info);

// Makes the location of an empty store; GTEST_SKIPs a PostgreSQL store without a server.
class FreshStore {
 public:
  explicit FreshStore(StoreKind kind);
  ~FreshStore();
  // "" when there is no server to test against.
  const std::string& Location() const { return location_; }
  std::unique_ptr<collect::RecordStore> Open() const { return collect::OpenStore(location_); }
  StoreKind Kind() const { return kind_; }

 private:
  StoreKind kind_;
  std::filesystem::path folder_;
  std::string location_;
};

// Plain SQL on the store, outside the program (which may refuse the store): SQLite's
// own API, or psql.
void RawSql(const FreshStore& store, const std::string& text);
// The first value of a query's first row, read the same way ("(failed)" when none).
std::string RawValue(const FreshStore& store, const std::string& query);

// A record as the collector stores it, decoded from `text`.
collect::StoredRecord Stored(const std::string& line, int machine, int position, const std::string& text,
                             collect::Layout layout = collect::Layout::kStandard);

// A record text for the standard layout, distinct for each n:
// "N|2026-12-DD 08:MM:00|00CCCCCC|A.AA|flag".
std::string SampleText(int n, int flag = 0);

// Every stored record, in stored order.
std::vector<collect::StoredRecord> All(collect::RecordStore& store, const collect::RecordFilter& filter = {});

}  // namespace rivo::testkit
