/*
 * Plays a game forward on a rules-library Board. legalMoves lists the jumps open to the side to
 * move, jump applies one and either continues the chain or passes, and pass hands the turn over
 * and sets ended when the new side has no moves.
 */
#include "Referee.h"

namespace karvel::service::server::testing {

std::vector<Move> Referee::legalMoves() const {
    std::vector<Position> pieces =
        chainFrom ? std::vector<Position>{*chainFrom} : board.getPositionsWithMoves(toMove);
    std::vector<Move> moves;
    for (const Position& from : pieces) {
        for (const Position& to : board.getMoves(from)) {
            moves.push_back(Move{from, to});
        }
    }
    return moves;
}

void Referee::jump(const Move& move) {
    board.move(move);
    // If the landed piece has no further jump, the turn passes at once; otherwise only that piece
    // may move next.
    if (board.getMoves(move.to).empty()) {
        pass();
    } else {
        chainFrom = move.to;
    }
}

void Referee::pass() {
    chainFrom.reset();
    toMove = opposingTeamOf(toMove);
    ended = !board.hasAnyMoreMoves(toMove);
}

}  // namespace karvel::service::server::testing
