#include "GameCache.h"

#include <algorithm>
#include <functional>

namespace karvel::service::server {

GameCache::GameCache(std::unique_ptr<GameStore> store, std::size_t capacity)
    : store_(std::move(store)),
      shardCapacity_(std::max<std::size_t>(1, capacity / std::tuple_size_v<decltype(shards_)>)) {}

GameCache::Shard& GameCache::shardFor(const std::string& id) {
    return shards_[std::hash<std::string>{}(id) % shards_.size()];
}

void GameCache::remember(const GameRecord& game, std::uint64_t era) {
    auto copy = std::make_shared<const GameRecord>(game);
    Shard& shard = shardFor(game.id);
    const std::lock_guard locked(shard.mutex);
    // Checked under the lock: forgetAll moves the era on before it empties the shards. With
    // the era moved on, the kept copy may be older than `game` and goes too: a game not kept is
    // read from the database, which is always right.
    if (era != era_.load()) {
        shard.games.erase(game.id);
        return;
    }
    const auto known = shard.games.find(game.id);
    if (known == shard.games.end()) {
        // When full, new games are read from the database until the next purge empties the
        // memory; dropping kept games instead would let an older read fill their place.
        if (shard.games.size() < shardCapacity_) {
            shard.games.emplace(game.id, std::move(copy));
        }
    } else if (known->second->version <= game.version) {
        known->second = std::move(copy);
    }
}

void GameCache::forget(const std::string& id) {
    ++era_;  // a read under way may hold the record from before
    Shard& shard = shardFor(id);
    const std::lock_guard locked(shard.mutex);
    shard.games.erase(id);
}

void GameCache::forgetAll() {
    ++era_;
    for (Shard& shard : shards_) {
        const std::lock_guard locked(shard.mutex);
        shard.games.clear();
    }
}

std::shared_ptr<const GameRecord> GameCache::findInMemory(const std::string& id) {
    Shard& shard = shardFor(id);
    const std::lock_guard locked(shard.mutex);
    const auto known = shard.games.find(id);
    return known == shard.games.end() ? nullptr : known->second;
}

void GameCache::insert(const GameRecord& game) {
    const std::uint64_t era = era_.load();
    store_->insert(game);
    remember(game, era);
}

std::optional<GameRecord> GameCache::find(const std::string& id) {
    if (const auto known = findInMemory(id)) {
        return *known;
    }
    const std::uint64_t era = era_.load();
    std::optional<GameRecord> game = store_->find(id);
    if (game) {
        remember(*game, era);
    }
    return game;
}

Outcome GameCache::modify(const std::string& id, const GameChange& change, GameRecord& after) {
    const std::uint64_t era = era_.load();
    Outcome refusal;
    try {
        refusal = store_->modify(id, change, after);
    } catch (...) {
        forget(id);  // whether the change was written is not known
        throw;
    }
    if (!refusal) {
        remember(after, era);
    }
    return refusal;
}

int GameCache::purgeBatch(GamePhase state, std::int64_t cutoff, int limit) {
    int purged = 0;
    try {
        purged = store_->purgeBatch(state, cutoff, limit);
    } catch (...) {
        forgetAll();  // whether games were deleted is not known
        throw;
    }
    if (purged > 0) {
        forgetAll();
    }
    return purged;
}

bool GameCache::purgeAlone(const std::function<void()>& purge) {
    return store_->purgeAlone(purge);
}

void GameCache::reclaimSpace() {
    store_->reclaimSpace();
}

GameCounts GameCache::countByState() {
    return store_->countByState();
}

}  // namespace karvel::service::server
