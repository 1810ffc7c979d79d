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
// change goes through here, so the copy kept is always the one in the database: a reply read
// before a later change never replaces that change's record (versions only grow), and a purge
// forgets everything. At most `capacity` games are kept.
class GameCache : public GameStore {
public:
    GameCache(std::unique_ptr<GameStore> store, std::size_t capacity);

    void insert(const GameRecord& game) override;
    std::optional<GameRecord> find(const std::string& id) override;
    Outcome modify(const std::string& id, const GameChange& change, GameRecord& after) override;
    std::shared_ptr<const GameRecord> findInMemory(const std::string& id) override;

    int purgeBatch(GamePhase state, std::int64_t cutoff, int limit) override;
    bool purgeAlone(const std::function<void()>& purge) override;
    void reclaimSpace() override;
    GameCounts countByState() override;

private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::shared_ptr<const GameRecord>> games;
    };

    Shard& shardFor(const std::string& id);
    // Keeps `game` unless a purge began after `era` was read or a later version is kept.
    void remember(const GameRecord& game, std::uint64_t era);
    void forget(const std::string& id);
    void forgetAll();

    std::unique_ptr<GameStore> store_;
    std::size_t shardCapacity_;
    std::atomic<std::uint64_t> era_{0};  // moves on whenever a kept game may be gone or stale
    std::array<Shard, 16> shards_;
};

}  // namespace karvel::service::server
