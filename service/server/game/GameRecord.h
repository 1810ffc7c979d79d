#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Position.h"
#include "Step.h"

namespace karvel::service::server {

// The phase of a game's life, as numbered on the wire (its "state"); not the engine's
// engine::GameState, which is a position in play.
enum class GamePhase : int { waiting = 0, inPlay = 1, ended = 2 };

// Everything the service keeps about one game.
struct GameRecord {
    std::string id;
    std::string
        playerOne;  // secret of team 1's seat; empty while the seat is free or held by the AI
    std::string playerTwo;  // the same for team 2
    Piece aiTeam = 0;       // the team the service's AI plays, 0 in a game between two people
    std::string board;      // 32-character board text
    GamePhase state = GamePhase::waiting;
    Piece currentPlayer = 2;
    std::optional<Position> chainFrom;  // set while the piece that just jumped may jump on
    std::int64_t version = 0;           // counts the changes; 0 for a game never changed
    // Every jump and pass in order; empty for a game made before steps were recorded.
    std::optional<std::vector<engine::Step>> history;
    Piece leftTeam = 0;  // the team whose player left the game, which ended it; 0 if none
    // The short join code, its 8 symbols without the dash; empty for games made before codes.
    std::string code;
    // Unix seconds when each seat's player was last heard from, as recorded (at most every few
    // seconds); 0 for a seat never heard from.
    std::int64_t heardOne = 0;
    std::int64_t heardTwo = 0;
    Piece abandonedTeam = 0;  // the team whose silence let the other claim the game; 0 if none
};

// The time `team`'s seat was last heard from.
inline std::int64_t& heardOf(GameRecord& game, Piece team) {
    return team == 1 ? game.heardOne : game.heardTwo;
}
inline std::int64_t heardOf(const GameRecord& game, Piece team) {
    return team == 1 ? game.heardOne : game.heardTwo;
}

}  // namespace karvel::service::server
