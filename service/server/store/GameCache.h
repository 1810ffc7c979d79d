#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "GameStore.h"

namespace karvel::service::server {

// Keeps in memory the games that pass through a store that this process alone writes, so that
// a poll can be answered without the database and without leaving the network thread. Every
// change goes through here, so the copy kept is never older than the database: a reply read
// before a later change never replaces that change's record (versions only grow), and a purge
// forgets everything. A game that may not be kept leaves a tombstone with the highest version
// seen, so that a read finishing later cannot put an older copy in its place. At most `capacity`
// games and tombstones are kept.
class GameCache : public GameStore {
public:
    GameCache(std::unique_ptr<GameStore> store, std::size_t capacity);

    bool insert(const GameRecord& game) override;
    std::optional<GameRecord> find(const std::string& id) override;
    std::optional<std::string> findIdByCode(const std::string& code) override;
    Outcome modify(const std::string& id, const GameChange& change, GameRecord& after) override;
    std::shared_ptr<const GameRecord> findInMemory(const std::string& id) override;
    // Also moves the time on in the copy kept, which keeps its version: the time heard is not a
    // change of the game.
    void recordHeard(const std::string& id, Piece team, std::int64_t at) override;

    int purgeBatch(GamePhase state, std::int64_t cutoff, int limit) override;
    bool purgeAlone(const std::function<void()>& purge) override;
    void reclaimSpace() override;
    GameCounts countByState() override;

private:
    // A kept game, or a tombstone (no game) when the copy seen may be gone from the database.
    struct Slot {
        std::shared_ptr<const GameRecord> game;
        std::int64_t version = 0;  // the highest seen; no older copy may take the slot
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Slot> slots;  // grows only until the next purge
    };

    Shard& shardFor(const std::string& id);
    // Keeps `game` unless the slot knows a later version; leaves a tombstone instead when a
    // purge began after `era` was read.
    void remember(const GameRecord& game, std::uint64_t era);
    // After a change whose outcome is unknown: `attempted` is the version it may have written.
    void forget(const std::string& id, std::int64_t attempted);
    void forgetAll();

    std::unique_ptr<GameStore> store_;
    std::size_t shardCapacity_;
    std::atomic<std::uint64_t> era_{0};  // moves on whenever a purge may have deleted kept games
    std::array<Shard, 16> shards_;
};

}  // namespace karvel::service::server
