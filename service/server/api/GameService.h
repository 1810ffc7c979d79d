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
#include "Reply.h"

namespace karvel::service::server {

// The game operations of the service, one per endpoint, with ids and fields already taken out
// of the request. Every id is checked for its form before the store sees it.
class GameService {
public:
    explicit GameService(GameStore& store);

    Reply status() const;
    Reply create(Piece startingAs);
    Reply get(const std::string& gameId);
    // The body of get's 200 reply as text, when the store holds the game in memory; never
    // waits on the database.
    std::optional<std::string> getFromMemory(const std::string& gameId);
    Reply join(const std::string& gameId);
    Reply aiJoin(const std::string& gameId);
    Reply move(const std::string& gameId, const std::string& playerId, const Move& move);
    Reply aiMove(const std::string& gameId, const std::string& playerId, int level);
    Reply pass(const std::string& gameId, const std::string& playerId);
    Reply leave(const std::string& gameId, const std::string& playerId);
    // The recorded steps without values, and the AI's team (0 between two people): what anyone
    // holding the game id may see of its course.
    Reply turns(const std::string& gameId);
    // Exact values of the recorded steps; searched, so run where the AI's moves run.
    Reply analysis(const std::string& gameId);
    Reply hint(const std::string& gameId, const std::string& playerId);

private:
    // A change by one of the game's players: ids checked, the game locked, the player's team
    // found, the change committed.
    Reply changeAsPlayer(const std::string& gameId, const std::string& playerId,
                         const std::function<Outcome(GameRecord&, Piece)>& change);
    // Requests on one game run one at a time in this process, so that they queue here rather
    // than in the database; games sharing a lock only wait a little. Across processes the
    // store keeps the changes of one game apart.
    std::mutex& lockFor(const std::string& gameId);

    GameStore& store_;
    std::array<std::mutex, 64> gameLocks_;
    PollTexts pollTexts_;
};

}  // namespace karvel::service::server
