#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "GameStore.h"

namespace karvel::service::server {

// A PostgreSQL connection URI (postgresql://... or postgres://...) rather than a file name.
bool isPostgresUri(const std::string& location);

// The store at `location`: a PostgreSQL URI or an SQLite file. Its schema is created or brought
// up to date. `connections` bounds the connections it holds at once. An SQLite file belongs to
// this process alone, so its games in play are also kept in memory.
std::unique_ptr<GameStore> openGameStore(const std::string& location, std::size_t connections,
                                         Clock clock = systemSeconds);

}  // namespace karvel::service::server
