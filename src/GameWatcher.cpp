/*
 * Follows a game by polling it through the service once a second and redrawing only when the
 * board, the state or the side to move changed. It marks the squares of the last turn by comparing
 * the board with the one that turn began from. When the state reads ended, the display gets the
 * result, the watch page and a deferred analysis fetch, and watching stops.
 */
#include "GameWatcher.h"

#include "GameEnding.h"
#include "GameLookup.h"
#include "TurnSquares.h"
#include "error/ApiError.h"

namespace karvel {

namespace {

constexpr std::int32_t kStateWaiting = 0;
constexpr std::int32_t kStateEnded = 2;
constexpr std::int32_t kPollSeconds = 1;

}  // namespace

GameWatcher::GameWatcher(server::Api& api, Display& display) : api(api), display(display) {}

void GameWatcher::watch(const std::string& gameId) {
    drawnBoard.reset();
    // Cleared from any earlier watch, so the first poll of this game always draws.
    drawnState = -1;
    toMove = 0;
    turnStart.reset();
    display.markLastTurn(TurnSquares{});
    for (;;) {
        bool over = false;
        api.get(gameId, [this, &over, &gameId](const server::GameRecord* game,
                                               const server::GameRecord* rejection) {
            if (rejection != nullptr) {
                display.displayError(error::ApiError(rejection->text("message")));
                over = true;
                return;
            }
            over = follow(*game, gameId);
        });
        if (over || display.waitForLeave(kPollSeconds)) {
            display.markLastTurn(TurnSquares{});
            return;
        }
    }
}

bool GameWatcher::follow(const server::GameRecord& game, const std::string& gameId) {
    const std::int32_t state = game.integer("state");
    const Board board = Board::fromString(game.text("board"));
    const std::int32_t player = game.integer("currentPlayer");
    const std::string text = board.toString();
    if (text == drawnBoard && state == drawnState && player == toMove) {
        return false;
    }
    if (state != kStateWaiting && turnStart) {
        // The turn passed: mark the whole turn of the side that moved; else the jumps so far of
        // the side still moving. Turns missed between two polls are not marked.
        const std::int32_t mover = player != toMove && toMove != 0 ? toMove : player;
        display.markLastTurn(findTurn(*turnStart, board, mover).value_or(TurnSquares{}));
    }
    if (player != toMove || !turnStart) {
        turnStart = board;
    }
    toMove = player;
    drawnBoard = text;
    drawnState = state;
    display.showWatchedBoard(player, state, board.board);
    if (state != kStateEnded) {
        return false;
    }
    GameEnd end = readGameEnd(game, board, 0);
    end.watchPage = api.watchPage(gameId);
    display.endWatchedGame(finalScores(board), board.board, end,
                           [this, gameId] { return fetchAnalysis(api, gameId); });
    return true;
}

}  // namespace karvel
