#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "GameStore.h"

namespace karvel::service::server {

// How long a game is kept after its last change, by its state. Reading a game changes nothing.
struct ExpiryRules {
    std::chrono::seconds unjoined = std::chrono::hours(1);     // waiting for its second player
    std::chrono::seconds inPlay = std::chrono::hours(24 * 7);  // no move for this long
    std::chrono::seconds ended = std::chrono::hours(24);

    std::chrono::seconds of(GamePhase state) const;
};

// Games deleted, indexed by the state they were in.
using PurgeCounts = std::array<std::int64_t, 3>;

// Deletes every game expired at `now` (Unix seconds), in small transactions so that requests
// get the database between them. `pause` is called between batches with a short time to wait;
// when it gives false the purge stops there. Gives the counts even when stopped early.
PurgeCounts purgeExpired(GameStore& store, const ExpiryRules& rules, std::int64_t now,
                         const std::function<bool(std::chrono::milliseconds)>& pause);

}  // namespace karvel::service::server
