#include "tests/collect/store_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace rivo::testkit {

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kSqlite ? "SQLite" : "PostgreSQL";
}

FreshStore::FreshStore(StoreKind kind) : kind_(kind) {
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

namespace {

std::string DatabaseName(const FreshStore& store) {
  return store.Location().substr(std::string("postgresql:///").size());
}

}  // namespace

void RawSql(const FreshStore& store, const std::string& text) {
  if (store.Kind() == StoreKind::kSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.Location().c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << text;
    sqlite3_free(message);
    sqlite3_close(db);
    return;
  }
  const std::string file = std::filesystem::temp_directory_path() / ("rivo-sql-" + std::to_string(getpid()));
  std::ofstream(file) << text;
  const std::string command = "psql -q -v ON_ERROR_STOP=1 -d " + DatabaseName(store) + " -f " + file + " >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << text;
  std::filesystem::remove(file);
}

std::string RawValue(const FreshStore& store, const std::string& query) {
  std::string out = "(failed)";
  if (store.Kind() == StoreKind::kSqlite) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.Location().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }
  if (FILE* p = popen(("psql -tA -d " + DatabaseName(store) + " -c \"" + query + "\" 2>/dev/null").c_str(), "r")) {
    out.clear();
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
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
