// The embedded store (collect/store.h): one SQLite file.
#pragma once

#include <memory>
#include <string>

#include "collect/store.h"

namespace rivo::collect {

// Throws StoreError when the file cannot be opened or made.
std::unique_ptr<RecordStore> OpenSqliteStore(const std::string& path);

}  // namespace rivo::collect
