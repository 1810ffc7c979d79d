#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "GameRecord.h"
#include "GameRules.h"

namespace karvel::service::server {

// Unix seconds; the stores take it as a parameter so that tests can move time on.
using Clock = std::function<std::int64_t()>;
std::int64_t systemSeconds();

// The store could not do its part; the request is answered with `status` and `message`, and
// nothing was changed. what() holds the cause, for the log only.
class StorageFailure : public std::runtime_error {
public:
    StorageFailure(int status, std::string message, const std::string& cause)
        : std::runtime_error(cause), status_(status), message_(std::move(message)) {}
    int status() const { return status_; }
    const std::string& message() const { return message_; }

private:
    int status_;
    std::string message_;
};

// The database cannot be reached now (down, restarting, every connection busy): 503.
StorageFailure storageUnavailable(const std::string& cause);
// The database cannot grow (disk full, a size limit, a failing write): 507.
StorageFailure storageFull(const std::string& cause);

// How many games there are in each state, indexed by GameState.
using GameCounts = std::array<std::int64_t, 3>;

// Where the games live. A change of one game is serialised by the store itself, so several
// processes may share one database. Every call may throw StorageFailure.
class GameStore {
public:
    virtual ~GameStore() = default;

    // Playing
    virtual void insert(const GameRecord& game) = 0;
    // Reading never changes a game, nor extends its life.
    virtual std::optional<GameRecord> find(const std::string& id) = 0;
    // Reads the game, lets `change` alter it and writes it back, with no other change of that
    // game in between. Nothing is written when `change` refuses. 404 for an unknown game.
    virtual Outcome modify(const std::string& id, const std::function<Outcome(GameRecord&)>& change,
                           GameRecord& after) = 0;
    // The game from memory, when the store knows its copy to be the one in the database; never
    // waits on the database. Empty when the game is not held, and always for a store that other
    // processes may change.
    virtual std::shared_ptr<const GameRecord> recall(const std::string& id);

    // Expiry
    // Deletes at most `limit` games in `state` last changed before `cutoff` (Unix seconds);
    // gives how many.
    virtual int purgeBatch(GameState state, std::int64_t cutoff, int limit) = 0;
    // Runs `purge` unless another process is purging the same database; false when it is.
    virtual bool purgeAlone(const std::function<void()>& purge) = 0;
    // Gives back the room taken by what a large purge deleted.
    virtual void reclaimSpace() = 0;
    virtual GameCounts countByState() = 0;
};

// A PostgreSQL connection URI (postgresql://... or postgres://...) rather than a file name.
bool isPostgresUri(const std::string& location);

// The store at `location`: a PostgreSQL URI or an SQLite file. Its schema is created or brought
// up to date. `connections` bounds the connections it holds at once. An SQLite file belongs to
// this process alone, so its games in play are also kept in memory.
std::unique_ptr<GameStore> openGameStore(const std::string& location, std::size_t connections,
                                         Clock clock = systemSeconds);

}  // namespace karvel::service::server
