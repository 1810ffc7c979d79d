#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Display.h"
#include "Presence.h"
#include "server/Api.h"
#include "server/GameRecord.h"

namespace karvel {

// The opponent of a game between two people who has not been heard of on their turn: the player
// is told for how long, and offered to claim the win once the opponent has been away for the
// service's abandonment time.
class AbsentOpponent {
public:
    AbsentOpponent(server::Api& api, Display& display, Presence& presence);

    // A game is set up or resumed: nothing is known of the opponent's absence.
    void reset();
    // A poll of a game in play with the opponent to move. Gives whether the user claimed the win,
    // which ended the game.
    bool onOpponentTurn(const server::GameRecord& game, const std::string& gameId,
                        const std::string& playerId, std::int32_t opponent);
    // Any other poll: the opponent is not waited for, so no absence is shown.
    void onOtherPoll();

private:
    std::optional<std::int32_t> stillAway(const std::string& gameId, std::int32_t opponent);
    bool claim(const std::string& gameId, const std::string& playerId);

    server::Api& api;
    Display& display;
    Presence& presence;
    // The absence last shown, in seconds.
    std::optional<std::int32_t> shown;
    // From how many seconds of this absence the claim is offered, and after how many more it is
    // offered again once the player kept waiting or the service refused the claim.
    std::optional<std::int32_t> offerFrom;
    std::int32_t offerEvery = 0;
};

}  // namespace karvel
