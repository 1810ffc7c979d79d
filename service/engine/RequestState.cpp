#include "RequestState.h"

#include <bit>
#include <stdexcept>

namespace karvel::service::engine {

namespace {

constexpr int kMaxPiecesPerTeam = 8;

}  // namespace

GameState checkedRequestState(const std::string& boardText, Piece team,
                              std::optional<Position> chainFrom) {
    if (team != 1 && team != 2) {
        throw std::invalid_argument("the team must be 1 or 2");
    }
    int chain = GameState::kNoChain;
    if (chainFrom) {
        if (chainFrom->x < 0 || chainFrom->x >= kColumns || chainFrom->y < 0 ||
            chainFrom->y >= kRows) {
            throw std::invalid_argument("the chain square is off the board");
        }
        chain = squareOf(chainFrom->x, chainFrom->y);
    }
    const GameState state = stateFromBoardText(boardText, team, chain);
    if (std::popcount(state.mover) > kMaxPiecesPerTeam ||
        std::popcount(state.other) > kMaxPiecesPerTeam) {
        throw std::invalid_argument("a team has more pieces than a game can hold");
    }
    if ((chainFrom && (state.mover & bitOf(chain)) == 0) || listJumps(state).empty()) {
        throw std::invalid_argument("the team to move has no legal jump");
    }
    return state;
}

}  // namespace karvel::service::engine
