#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "browser/api/ApiInterface.h"
#include "browser/api/RequestOptions.h"
#include "common/serializer/object/Json.h"
#include "server/GameRecord.h"

namespace karvel::server {

// The client of the game service: one operation per endpoint. Each sends one request through
// the request layer and runs its callback before it returns. A failed request (no connection,
// an error status) is thrown as browser::api::Error, and a reply that is not JSON as the JSON
// reader's parse error; neither reaches the callback.
class Api {
public:
    using StatusCallback = std::function<void(bool available)>;

    // `url` is the base URL, without a trailing slash; paths are appended as they are.
    Api(browser::api::ApiInterface& api, std::string url);

    // Service
    void checkStatus(const StatusCallback& callback);  // never throws for a failed request

    // Setting up a game
    void create(const common::serializer::object::JsonValue& data, const GameCallback& callback);
    void join(const std::string& gameId, const GameCallback& callback);
    void aiJoin(const std::string& gameId, const GameCallback& callback);

    // Playing it
    void get(const std::string& gameId, const GameCallback& callback);
    void move(const std::string& gameId, const common::serializer::object::JsonValue& data,
              const GameCallback& callback);
    void aiMove(const std::string& gameId, const common::serializer::object::JsonValue& data,
                const GameCallback& callback);
    void pass(const std::string& gameId, const std::string& playerId, const GameCallback& callback);
    // What perfect play makes of the game: its analysis (a finished game, or a game against the
    // AI), and a hint for this player's turn in a game against the AI. The reply is handed on
    // as it came; a refusal reaches the callback as the error.
    void analysis(const std::string& gameId, const GameCallback& callback);
    void hint(const std::string& gameId, const std::string& playerId, const GameCallback& callback);
    // Tells the service that this player leaves the game, within `timeLimit` all told. Whatever
    // comes of it is ignored: the player is leaving either way.
    void leave(const std::string& gameId, const std::string& playerId,
               std::chrono::milliseconds timeLimit);

    // Games between two people
    // The id of the game that a short code ("K7QX-M2PD") stands for.
    void code(const std::string& code, const GameCallback& callback);
    // Tells the service that this player is still there; the reply is the game as a poll gives it.
    void presence(const std::string& gameId, const std::string& playerId,
                  const GameCallback& callback);
    // Claims the win of a game whose other player has been away too long on their turn.
    void claim(const std::string& gameId, const std::string& playerId,
               const GameCallback& callback);
    // The address of the service's page where anyone can watch the game with this id or code.
    std::string watchPage(const std::string& idOrCode) const;

    // Decodes a reply and hands it to `callback`: as the game below status 400, as the error
    // from 400 up.
    static browser::api::ResponseCallback handleGameResponse(GameCallback callback);

private:
    void getGame(const std::string& path, const GameCallback& callback);
    void postGame(const std::string& path, const common::serializer::object::JsonValue& data,
                  const GameCallback& callback);

    browser::api::ApiInterface& api;
    const std::string url;
};

}  // namespace karvel::server
