#include "GameStore.h"

#include <chrono>

#include "PostgresGameStore.h"
#include "RememberingGameStore.h"
#include "SqliteGameStore.h"

namespace karvel::service::server {

// Whole seconds since the Unix epoch from the system clock, so the result moves if the clock is
// changed.
std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

StorageFailure storageUnavailable(const std::string& cause) {
    // The public message is fixed text; the cause is kept separately.
    return StorageFailure(503, "The game database is out of reach; try again in a moment", cause);
}

StorageFailure storageFull(const std::string& cause) {
    return StorageFailure(507, "The game database cannot store more now; nothing was changed",
                          cause);
}

// The base store keeps nothing in memory, so nothing is ever recalled.
std::shared_ptr<const GameRecord> GameStore::recall(const std::string&) {
    return nullptr;
}

bool isPostgresUri(const std::string& location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<GameStore> openGameStore(const std::string& location, std::size_t connections,
                                         Clock clock) {
    if (isPostgresUri(location)) {
        return std::make_unique<PostgresGameStore>(location, connections, std::move(clock));
    }
    // About 300 bytes a game: some 20 MB at most.
    constexpr std::size_t kRememberedGames = 65536;
    // Only the SQLite path gets the remembering wrapper, with kRememberedGames as its size; the
    // Postgres store is returned bare.
    return std::make_unique<RememberingGameStore>(
        std::make_unique<SqliteGameStore>(location, connections, std::move(clock)),
        kRememberedGames);
}

}  // namespace karvel::service::server
