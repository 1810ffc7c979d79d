#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Board.h"
#include "Display.h"
#include "server/Api.h"
#include "server/GameRecord.h"

namespace karvel {

// Follows someone else's game by polling it as anyone holding its id may: the board, whose turn
// it is and the last turn, then the result and the analysis. Sends nothing in the game's name.
class GameWatcher {
public:
    GameWatcher(server::Api& api, Display& display);

    // Until the game ends and its result has been seen, or the user stops watching with Esc. A
    // failed request is thrown, as everywhere in play.
    void watch(const std::string& gameId);

private:
    // Draws what changed; gives whether the game is over.
    bool follow(const server::GameRecord& game, const std::string& gameId);

    server::Api& api;
    Display& display;
    // What is on the screen, and where the turn of the side to move began.
    std::optional<std::string> drawnBoard;
    std::int32_t drawnState = -1;
    std::int32_t toMove = 0;
    std::optional<Board> turnStart;
};

}  // namespace karvel
