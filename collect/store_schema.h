// Which store a database holds, and bringing it up to this program's schema.
//
// Our stores are marked: a SQLite file by its application id ("Rivo", PRAGMA
// application_id) and its schema version (PRAGMA user_version), a PostgreSQL database
// by its table rivo_schema, one row with the version. Stores made before versions
// were kept are version 0: unmarked, holding exactly the record tables (records,
// positions, sync_marks).
//
// A collector opening a store (Prepare):
//   - an empty database becomes a store of this version, made at once;
//   - an older store is brought up by the migration steps after its version, in
//     order, in one transaction under the store's write lock (a SQLite write
//     transaction, a PostgreSQL advisory lock), so two collectors starting together
//     migrate it once;
//   - a newer store, a SQLite file of another program (another application id, or
//     unmarked with tables of its own) or no database at all is refused, untouched.
// A reader (CheckReadable) is refused the same stores and never changes anything.
#pragma once

#include "collect/sql_connection.h"

namespace rivo::collect::schema {

// 1: the run history and the line locks.
inline constexpr int kVersion = 1;
inline constexpr int kApplicationId = 0x5269766F;  // "Rivo"

// Throws StoreError saying why when the store cannot be used.
void Prepare(SqlConnection& c);

// The store's version (0 for a store made before versions were kept). Throws
// StoreError when it is not ours or newer than this program.
int CheckReadable(SqlConnection& c);

}  // namespace rivo::collect::schema
