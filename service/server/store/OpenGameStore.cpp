#include "OpenGameStore.h"

#include "GameCache.h"
#include "postgres/PostgresGameStore.h"
#include "sqlite/SqliteGameStore.h"

namespace karvel::service::server {

bool isPostgresUri(const std::string& location) {
    // rfind from position 0 matches only at the start.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<GameStore> openGameStore(const std::string& location, std::size_t connections,
                                         Clock clock) {
    if (isPostgresUri(location)) {
        return std::make_unique<PostgresGameStore>(location, connections, std::move(clock));
    }
    // About 300 bytes a game: some 20 MB at most.
    constexpr std::size_t kCachedGames = 65536;
    return std::make_unique<GameCache>(
        std::make_unique<SqliteGameStore>(location, connections, std::move(clock)), kCachedGames);
}

}  // namespace karvel::service::server
