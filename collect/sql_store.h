// Opening a store's database by its location (collect/store.h).
#pragma once

#include <memory>
#include <string>

#include "collect/sql_connection.h"

namespace rivo::collect {

// "postgresql://..." or "postgres://..." is a server, anything else a SQLite file.
std::unique_ptr<SqlConnection> Connect(const std::string& location, Access access);

// `why` a store cannot be used, with the store named (once).
std::string NamingTheStore(const SqlConnection& c, const std::string& why);

}  // namespace rivo::collect
