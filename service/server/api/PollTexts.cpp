/*
 * Caches poll texts in 16 shards picked by a hash of the game id, each shard under its own mutex.
 * A text is reused only while the record pointer kept with it is the one passed in.
 */
#include "PollTexts.h"

#include <algorithm>

namespace karvel::service::server {

// Capacity is split over the shards, at least one each: 100 gives 6 per shard, and 10 gives 1.
PollTexts::PollTexts(Render render, std::size_t capacity)
    : render_(std::move(render)),
      shardCapacity_(std::max<std::size_t>(1, capacity / std::tuple_size_v<decltype(shards_)>)) {}

std::string PollTexts::textFor(const std::shared_ptr<const GameRecord>& game) {
    Shard& shard = shards_[std::hash<std::string>{}(game->id) % shards_.size()];
    {
        const std::lock_guard locked(shard.mutex);
        const auto made = shard.texts.find(game->id);
        if (made != shard.texts.end() && made->second.from == game) {
            return made->second.text;
        }
    }
    // Rendering runs outside the lock, so two callers may both render one version; the later write
    // stands.
    std::string text = render_(*game);
    const std::lock_guard locked(shard.mutex);
    // A full shard is emptied whole rather than losing one entry; replacing an id already held
    // never clears it.
    if (shard.texts.size() >= shardCapacity_ && shard.texts.find(game->id) == shard.texts.end()) {
        shard.texts.clear();  // only a cache: a text dropped is made again
    }
    shard.texts[game->id] = Made{game, text};
    return text;
}

}  // namespace karvel::service::server
