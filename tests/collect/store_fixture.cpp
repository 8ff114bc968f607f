#include "tests/collect/store_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace rivo::testkit {

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kSqlite ? "SQLite" : "PostgreSQL";
}

FreshStore::FreshStore(StoreKind kind) {
  static std::atomic<int> counter{0};
  const std::string unique = std::to_string(getpid()) + "_" + std::to_string(counter++);
  if (kind == StoreKind::kSqlite) {
    folder_ = std::filesystem::temp_directory_path() / ("rivo-store-" + unique);
    std::filesystem::create_directories(folder_);
    location_ = (folder_ / "records.db").string();
    return;
  }
  if (std::getenv("PGHOST") == nullptr) return;
  // An empty host in the URI takes PGHOST, PGPORT, PGUSER and PGPASSWORD from the environment.
  const std::string db = "rivo_test_" + unique;
  const std::string command = "psql -q -v ON_ERROR_STOP=1 -c 'CREATE DATABASE " + db + "' >/dev/null";
  if (std::system(command.c_str()) == 0) location_ = "postgresql:///" + db;
}

FreshStore::~FreshStore() {
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

collect::StoredRecord Stored(const std::string& line, int machine, int position, const std::string& text,
                             collect::Layout layout) {
  collect::StoredRecord r;
  r.line = line;
  r.machine = machine;
  r.position = position;
  r.layout = layout;
  r.text = text;
  r.fields = collect::DecodeRecord(text, layout).value();
  r.collected_at = "2026-12-12T10:00:00Z";
  r.collector = "test";
  return r;
}

std::string SampleText(int n, int flag) {
  char text[96];
  std::snprintf(text, sizeof text, "%d|2026-12-%02d 08:%02d:00|%08d|%d.%02d|%d", n, 1 + n % 28, n % 60, 100000 + n,
                n / 100, n % 100, flag);
  return text;
}

std::vector<collect::StoredRecord> All(collect::RecordStore& store, const collect::RecordFilter& filter) {
  std::vector<collect::StoredRecord> out;
  store.Each(filter, [&](const collect::StoredRecord& r) {
    out.push_back(r);
    return true;
  });
  return out;
}

}  // namespace rivo::testkit
