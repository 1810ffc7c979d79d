#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GameRecord.h"
#include "Rejection.h"
#include "StorageFailure.h"

namespace karvel::service::server {

// Unix seconds; the stores take it as a parameter so that tests can move time on.
using Clock = std::function<std::int64_t()>;
std::int64_t systemSeconds();

// How many games there are in each phase, indexed by GamePhase.
using GameCounts = std::array<std::int64_t, 3>;

// A change of one game: alters the record, or refuses and leaves it.
using GameChange = std::function<Outcome(GameRecord&)>;

// Where the games live. A change of one game is serialised by the store itself, so several
// processes may share one database. Every call may throw StorageFailure.
class GameStore {
public:
    virtual ~GameStore() = default;

    // Playing
    // False, with nothing stored, when another game holds the same code.
    virtual bool insert(const GameRecord& game) = 0;
    // Reading never changes a game, nor extends its life.
    virtual std::optional<GameRecord> find(const std::string& id) = 0;
    // The id of the game that holds the join code (as kept, without the dash).
    virtual std::optional<std::string> findIdByCode(const std::string& code) = 0;
    // Reads the game, lets `change` alter it and writes it back, with no other change of that
    // game in between. Nothing is written when `change` refuses. 404 for an unknown game.
    virtual Outcome modify(const std::string& id, const GameChange& change, GameRecord& after) = 0;
    // The game from memory, when the store knows its copy to be the one in the database; never
    // waits on the database. Empty when the game is not held, and always for a store that other
    // processes may change.
    virtual std::shared_ptr<const GameRecord> findInMemory(const std::string& id);
    // Records that `team`'s seat was heard from at `at` (Unix seconds), unless a later time is
    // recorded; neither a change of the game nor of its life. Nothing for an unknown game.
    virtual void recordHeard(const std::string& id, Piece team, std::int64_t at) = 0;

    // Expiry
    // Deletes at most `limit` games in `state` last changed before `cutoff` (Unix seconds);
    // gives how many.
    virtual int purgeBatch(GamePhase state, std::int64_t cutoff, int limit) = 0;
    // Runs `purge` unless another process is purging the same database; false when it is.
    virtual bool purgeAlone(const std::function<void()>& purge) = 0;
    // Gives back the room taken by what a large purge deleted.
    virtual void reclaimSpace() = 0;
    virtual GameCounts countByState() = 0;
};

}  // namespace karvel::service::server
