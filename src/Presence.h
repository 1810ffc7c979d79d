#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "server/Api.h"

namespace karvel {

// Tells the service every few seconds that the player of a game between two people is still
// there, so that the other player is not told they are gone, nor can claim the game.
class Presence {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds EVERY{3};

    Presence(server::Api& api, Clock now);

    // From now on for this player of this game. The request that set the game up was the first
    // sign of life, so the first presence is due a period later.
    void follow(const std::string& gameId, const std::string& playerId);
    // No game between two people is played any more.
    void stop();
    // Tells the service when due. Whatever becomes of the request is ignored: a poll or a move
    // tells the player what matters.
    void beat();

private:
    server::Api& api;
    Clock now;
    struct Followed {
        std::string gameId;
        std::string playerId;
        std::chrono::steady_clock::time_point lastSign;
    };
    std::optional<Followed> followed;
};

}  // namespace karvel
