/*
 * Builds the result-screen facts of a finished game from the service's final reply and the final
 * board, plus the scores with team 2 first.
 */
#include "GameEnding.h"

#include <utility>

namespace karvel {

namespace {

// A side named by the reply; older services never say who left, and a number that is no side
// means nothing.
std::int32_t sideOf(const server::GameRecord& game, const std::string& name) {
    const std::int32_t side = game.integer(name);
    return side == 1 || side == 2 ? side : 0;
}

}  // namespace

GameEnd readGameEnd(const server::GameRecord& game, const Board& board, std::int32_t team) {
    GameEnd end;
    end.team = team;
    const std::int32_t left = sideOf(game, "left");
    const std::int32_t abandoned = sideOf(game, "abandoned");
    end.opponentLeft = left != 0 && left != team;
    // When both are named, the abandoned side counts as the forfeiting one; for example, left 2
    // seen by team 1 gives opponentLeft true and forfeitedBy 2.
    end.forfeitedBy = abandoned != 0 ? abandoned : left;
    end.abandoned = abandoned != 0;
    const std::int32_t toMove = game.integer("currentPlayer");
    // Being stuck is reported only for a game with no forfeit, whose side to move is 1 or 2 and
    // has no jump.
    if (end.forfeitedBy == 0 && (toMove == 1 || toMove == 2) && !board.hasAnyMoreMoves(toMove)) {
        end.stuckTeam = toMove;
    }
    for (const std::int32_t side : {2, 1}) {
        // The squares are moved out of the temporary island list, which lives until its loop ends.
        for (std::vector<Position>& squares : board.getIslands(side)) {
            const auto points = static_cast<std::int32_t>(Board::islandPoints(squares.size()));
            end.islands.push_back(ScoredIsland{side, std::move(squares), points});
        }
    }
    return end;
}

Scores finalScores(const Board& board) {
    return Scores{{2, board.calculateScore(2)}, {1, board.calculateScore(1)}};
}

}  // namespace karvel
