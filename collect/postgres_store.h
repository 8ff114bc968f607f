// The shared store (collect/store.h) on a PostgreSQL server, through libpq.
#pragma once

#include <memory>
#include <string>

#include "collect/store.h"

namespace rivo::collect {

// `uri` is libpq's connection URI ("postgresql://user@host/db"); what it leaves out
// comes from PGHOST, PGUSER, ... Throws StoreError when the server cannot be used.
std::unique_ptr<RecordStore> OpenPostgresStore(const std::string& uri);

}  // namespace rivo::collect
