// The SQLite store's promise before a machine is cleared: once MakeDurable returns,
// every commit before it has been synced to disk, even while another program holds
// the file open in a read transaction (a paused `rivo records`). Syncs are counted by
// a VFS that wraps the default one. No checkpoint is tried: one would wait for the
// reader (the busy time-out, 30 s) and could not finish anyway.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "tests/collect/store_fixture.h"

namespace rivo::testkit {
namespace {

std::atomic<int> g_log_syncs{0};
std::atomic<int> g_waits{0};  // sleeps asked of the VFS: the busy handler waiting on another connection
sqlite3_vfs* g_real = nullptr;

// A file of the wrapping VFS: its methods, then the real file.
struct CountedFile {
  sqlite3_file base;
  bool is_log;
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

CountedFile* Of(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f); }

int Close(sqlite3_file* f) { return Of(f)->Real()->pMethods->xClose(Of(f)->Real()); }
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return Of(f)->Real()->pMethods->xRead(Of(f)->Real(), b, n, o);
}
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return Of(f)->Real()->pMethods->xWrite(Of(f)->Real(), b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 s) { return Of(f)->Real()->pMethods->xTruncate(Of(f)->Real(), s); }
int Sync(sqlite3_file* f, int flags) {
  if (Of(f)->is_log) ++g_log_syncs;
  return Of(f)->Real()->pMethods->xSync(Of(f)->Real(), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* s) { return Of(f)->Real()->pMethods->xFileSize(Of(f)->Real(), s); }
int Lock(sqlite3_file* f, int l) { return Of(f)->Real()->pMethods->xLock(Of(f)->Real(), l); }
int Unlock(sqlite3_file* f, int l) { return Of(f)->Real()->pMethods->xUnlock(Of(f)->Real(), l); }
int CheckLock(sqlite3_file* f, int* r) { return Of(f)->Real()->pMethods->xCheckReservedLock(Of(f)->Real(), r); }
int Control(sqlite3_file* f, int op, void* a) { return Of(f)->Real()->pMethods->xFileControl(Of(f)->Real(), op, a); }
int SectorSize(sqlite3_file* f) { return Of(f)->Real()->pMethods->xSectorSize(Of(f)->Real()); }
int Device(sqlite3_file* f) { return Of(f)->Real()->pMethods->xDeviceCharacteristics(Of(f)->Real()); }
int ShmMap(sqlite3_file* f, int i, int n, int e, void volatile** p) {
  return Of(f)->Real()->pMethods->xShmMap(Of(f)->Real(), i, n, e, p);
}
int ShmLock(sqlite3_file* f, int o, int n, int fl) {
  return Of(f)->Real()->pMethods->xShmLock(Of(f)->Real(), o, n, fl);
}
void ShmBarrier(sqlite3_file* f) { Of(f)->Real()->pMethods->xShmBarrier(Of(f)->Real()); }
int ShmUnmap(sqlite3_file* f, int d) { return Of(f)->Real()->pMethods->xShmUnmap(Of(f)->Real(), d); }

const sqlite3_io_methods kMethods = {2,       Close,      Read,      Write,   Truncate,   Sync,   FileSize,
                                     Lock,    Unlock,     CheckLock, Control, SectorSize, Device, ShmMap,
                                     ShmLock, ShmBarrier, ShmUnmap,  nullptr, nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  CountedFile* c = Of(f);
  c->base.pMethods = nullptr;
  const int rc = g_real->xOpen(g_real, name, c->Real(), flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  c->is_log = (flags & SQLITE_OPEN_WAL) != 0;
  c->base.pMethods = &kMethods;
  return SQLITE_OK;
}

class CountingVfs {
 public:
  CountingVfs() {
    g_real = sqlite3_vfs_find(nullptr);
    vfs_ = *g_real;
    vfs_.zName = "counting";
    vfs_.szOsFile = static_cast<int>(sizeof(CountedFile)) + g_real->szOsFile;
    vfs_.xOpen = Open;
    vfs_.xSleep = [](sqlite3_vfs*, int microseconds) {
      ++g_waits;
      return g_real->xSleep(g_real, microseconds);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~CountingVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(g_real, 1);
  }

 private:
  sqlite3_vfs vfs_;
};

TEST(SqliteDurability, MakeDurableSyncsTheLogWhileAReaderHoldsTheFileOpen) {
  CountingVfs counting;
  FreshStore fresh(StoreKind::kSqlite);
  auto store = fresh.Open();

  // Another program reading, paused inside its read transaction.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(fresh.Location().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM records;", nullptr, nullptr, nullptr), SQLITE_OK);
  store->Commit({Stored("A", 1, 1, SampleText(1))});

  const int before = g_log_syncs.load();
  store->Commit({Stored("A", 1, 2, SampleText(2))});
  EXPECT_EQ(g_log_syncs.load(), before) << "ordinary commits are not synced (synchronous=NORMAL)";
  const int waits = g_waits.load();
  store->MakeDurable();
  EXPECT_GT(g_log_syncs.load(), before) << "the log, and with it every commit so far, reached the disk";
  EXPECT_EQ(g_waits.load(), waits) << "nothing waited for the reader";

  // Commits after it are cheap again.
  const int after = g_log_syncs.load();
  store->Commit({Stored("A", 1, 3, SampleText(3))});
  EXPECT_EQ(g_log_syncs.load(), after);

  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
}

}  // namespace
}  // namespace rivo::testkit
