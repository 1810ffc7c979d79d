#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "GameRules.h"
#include "GameStore.h"
#include "PollTexts.h"
#include "Position.h"
#include "Presence.h"
#include "Reply.h"

namespace karvel::service::server {

// The game operations of the service, one per endpoint, with ids and fields already taken out
// of the request. Every id is checked for its form before the store sees it. Every request of
// a player of a game between two people counts as hearing from them; `clock` tells the time
// heard.
class GameService {
public:
    explicit GameService(GameStore& store, PresenceRules presence = {},
                         Clock clock = systemSeconds);

    Reply status() const;
    // Every game gets a join code, unique among the stored games.
    Reply create(Piece startingAs);
    // The id of the game holding the code typed.
    Reply resolveCode(const std::string& typedCode);
    // The public view, and which seat has been silent for how long once one has.
    Reply get(const std::string& gameId);
    // The body of get's 200 reply as text, when the store holds the game in memory; never
    // waits on the database.
    std::optional<std::string> getFromMemory(const std::string& gameId);
    Reply join(const std::string& gameId);
    Reply aiJoin(const std::string& gameId);
    Reply move(const std::string& gameId, const std::string& playerId, const Move& move);
    Reply aiMove(const std::string& gameId, const std::string& playerId, int level);
    Reply pass(const std::string& gameId, const std::string& playerId);
    // Also cancels a game still waiting for its second player.
    Reply leave(const std::string& gameId, const std::string& playerId);
    // The recorded steps without values, and the AI's team (0 between two people): what anyone
    // holding the game id may see of its course.
    Reply turns(const std::string& gameId);
    // The player is still there; the reply is the poll's.
    Reply presence(const std::string& gameId, const std::string& playerId);
    // Ends the game won when the opponent stays silent on their own turn.
    Reply claim(const std::string& gameId, const std::string& playerId);
    // Exact values of the recorded steps; searched, so run where the AI's moves run.
    Reply analysis(const std::string& gameId);
    Reply hint(const std::string& gameId, const std::string& playerId);

private:
    // A game as found for a request: ids checked, 404 for an unknown game; with a player id,
    // 403 unless it holds one of the game's seats, whose team it gives.
    struct Found {
        GameRecord game;
        Piece team = 0;
    };
    Outcome findGame(const std::string& gameId, const std::string* playerId, Found& found);
    // A change by one of the game's players: ids checked, the game locked, the player's team
    // found, the change committed. The player is heard from, with the change, or on its own
    // when the change is refused.
    Reply changeAsPlayer(const std::string& gameId, const std::string& playerId,
                         const std::function<Outcome(GameRecord&, Piece)>& change);
    // Writes that `team` was heard from now, when the time kept is old enough to be worth it.
    void hear(const GameRecord& game, Piece team, std::int64_t now);
    // The poll's reply: the public view, with the absent seat once one is.
    nlohmann::json pollView(const GameRecord& game, std::int64_t now) const;
    // Requests on one game run one at a time in this process, so that they queue here rather
    // than in the database; games sharing a lock only wait a little. Across processes the
    // store keeps the changes of one game apart.
    std::mutex& lockFor(const std::string& gameId);

    GameStore& store_;
    PresenceRules presence_;
    Clock clock_;
    std::array<std::mutex, 64> gameLocks_;
    PollTexts pollTexts_;
};

}  // namespace karvel::service::server
