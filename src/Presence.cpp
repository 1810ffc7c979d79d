/*
 * Signals presence for the followed game at most once per EVERY, timed by the injected clock;
 * follow starts the period and stop ends signalling.
 */
#include "Presence.h"

#include <utility>

namespace karvel {

Presence::Presence(server::Api& api, Clock now) : api(api), now(std::move(now)) {}

void Presence::follow(const std::string& gameId, const std::string& playerId) {
    followed = Followed{gameId, playerId, now()};
}

void Presence::stop() {
    followed.reset();
}

void Presence::beat() {
    if (!followed || now() - followed->lastSign < EVERY) {
        return;
    }
    // Stamped before the request, so even a failing one waits a full period before the next.
    followed->lastSign = now();
    try {
        api.presence(followed->gameId, followed->playerId,
                     [](const server::GameRecord*, const server::GameRecord*) {});
    } catch (...) {
        // Best effort: the poll that follows reports a lost connection.
    }
}

}  // namespace karvel
