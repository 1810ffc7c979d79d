#include "GameCache.h"

#include <algorithm>
#include <functional>
#include <vector>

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
    auto slot = shard.slots.find(game.id);
    if (slot == shard.slots.end()) {
        // When full, new games are read from the database until the next purge empties the
        // memory; dropping kept games or tombstones instead would let an older read fill their
        // place.
        if (shard.slots.size() >= shardCapacity_) {
            return;
        }
        slot = shard.slots.emplace(game.id, Slot{nullptr, game.version}).first;
    } else if (game.version < slot->second.version ||
               (game.version == slot->second.version && slot->second.game)) {
        return;  // a read that began before a later change, or the copy already kept
    }
    slot->second.version = game.version;
    // Checked under the lock, which forgetAll holds while it moves the era on. With the era
    // moved on, `game` may have been deleted; what it still tells is that no older
    // copy may be kept, which a read that began after the purge could otherwise bring.
    slot->second.game = era == era_.load() ? std::move(copy) : nullptr;
}

void GameCache::forget(const std::string& id, std::int64_t attempted) {
    Shard& shard = shardFor(id);
    const std::lock_guard locked(shard.mutex);
    const auto slot = shard.slots.find(id);
    if (slot != shard.slots.end()) {
        slot->second = Slot{nullptr, std::max(slot->second.version, attempted)};
    } else if (shard.slots.size() < shardCapacity_) {
        shard.slots.emplace(id, Slot{nullptr, attempted});
    }
}

void GameCache::forgetAll() {
    // Every shard is held while the era moves on and the shards empty: a change that leaves its
    // tombstone in between would otherwise see it cleared, and a read of the new era could then
    // keep the older copy the tombstone stood against.
    std::vector<std::unique_lock<std::mutex>> held;
    held.reserve(shards_.size());
    for (Shard& shard : shards_) {
        held.emplace_back(shard.mutex);
    }
    ++era_;
    for (Shard& shard : shards_) {
        shard.slots.clear();
    }
}

std::shared_ptr<const GameRecord> GameCache::findInMemory(const std::string& id) {
    Shard& shard = shardFor(id);
    const std::lock_guard locked(shard.mutex);
    const auto slot = shard.slots.find(id);
    return slot == shard.slots.end() ? nullptr : slot->second.game;
}

bool GameCache::insert(const GameRecord& game) {
    const std::uint64_t era = era_.load();
    if (!store_->insert(game)) {
        return false;
    }
    remember(game, era);
    return true;
}

std::optional<std::string> GameCache::findIdByCode(const std::string& code) {
    return store_->findIdByCode(code);
}

void GameCache::recordHeard(const std::string& id, Piece team, std::int64_t at) {
    try {
        store_->recordHeard(id, team, at);
    } catch (...) {
        forget(id, 0);  // whether the time was written is not known
        throw;
    }
    Shard& shard = shardFor(id);
    const std::lock_guard locked(shard.mutex);
    const auto slot = shard.slots.find(id);
    if (slot == shard.slots.end() || !slot->second.game ||
        heardOf(*slot->second.game, team) >= at) {
        return;
    }
    auto heard = std::make_shared<GameRecord>(*slot->second.game);
    heardOf(*heard, team) = at;
    slot->second.game = std::move(heard);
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
    std::int64_t attempted = 0;  // the version the change would write, once it has run
    const GameChange noted = [&](GameRecord& game) {
        Outcome refusal = change(game);
        if (!refusal) {
            attempted = std::max(attempted, game.version);
        }
        return refusal;
    };
    Outcome refusal;
    try {
        refusal = store_->modify(id, noted, after);
    } catch (...) {
        // Whether the change was written is not known: from now on no copy older than it may
        // be kept, whether read before or after.
        forget(id, attempted);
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
