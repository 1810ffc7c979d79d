/*
 * Builds random games and boards for the engine tests, with the rules library deciding which jumps
 * are legal. playRandomGame is the core: it plays from the opening with X first. It records the
 * decision point before each step, so `before[i]` is where `steps[i]` was taken. randomGame is
 * built on it. randomBoard places pieces freely, so its boards need not be reachable in a game.
 */
#include "RandomPlayouts.h"

namespace karvel::service::engine::testing {

namespace {

template <class T>
const T& pickFrom(const std::vector<T>& items, std::mt19937_64& rng) {
    // `items` must not be empty, since `size() - 1` would wrap around; callers only pass lists
    // from a team or square that has a move.
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

}  // namespace

RandomGame playRandomGame(std::mt19937_64& rng) {
    RandomGame game;
    DecisionPoint point{Board::newGame(), 2, std::nullopt};
    // A chain in progress keeps the same team moving even if hasAnyMoreMoves would say otherwise;
    // the game ends only at a turn start with no jump.
    while (point.chain || point.board.hasAnyMoreMoves(point.team)) {
        game.before.push_back(point);
        const Position from = point.chain
                                  ? *point.chain
                                  : pickFrom(point.board.getPositionsWithMoves(point.team), rng);
        const Position to = pickFrom(point.board.getMoves(from), rng);
        game.steps.push_back(Step::jumpOf(point.team, Move{from, to}));
        point.board.move(Move{from, to});
        point.chain.reset();
        // If the landing piece can jump again, a coin flip decides. On heads the same team
        // continues the chain from `to`. On tails a pass is recorded as its own step, with its own
        // decision point whose chain is `to`, so a pass is only ever taken mid-chain.
        if (!point.board.getMoves(to).empty()) {
            if (std::bernoulli_distribution(0.5)(rng)) {
                point.chain = to;
                continue;
            }
            game.before.push_back(DecisionPoint{point.board, point.team, to});
            game.steps.push_back(Step::passOf(point.team));
        }
        // Reached when the chain ends by itself or by the recorded pass; a continued chain skipped
        // this with `continue`.
        point.team = opposingTeamOf(point.team);
    }
    game.end = point;
    return game;
}

std::vector<RandomGame> playRandomGames(int count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<RandomGame> games;
    games.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        games.push_back(playRandomGame(rng));
    }
    return games;
}

std::vector<DecisionPoint> randomGame(std::mt19937_64& rng) {
    const RandomGame game = playRandomGame(rng);
    std::vector<DecisionPoint> points;
    for (std::size_t i = 0; i < game.steps.size(); ++i) {
        // Passes are dropped, so the result holds one point per jump, mid-chain jumps included.
        if (!game.steps[i].isPass()) {
            points.push_back(game.before[i]);
        }
    }
    return points;
}

Board randomBoard(std::mt19937_64& rng) {
    constexpr int kMaxPieces = 8;
    Board board;
    std::uniform_int_distribution<int> count(0, kMaxPieces);
    std::uniform_int_distribution<int> column(0, 7);
    std::uniform_int_distribution<int> row(0, 3);
    for (Piece team : {1, 2}) {
        // A pick that lands on an occupied square is retried without counting; at most 16 of the
        // 32 squares are filled, so free squares always remain.
        for (int placed = count(rng); placed > 0;) {
            const Position p{column(rng), row(rng)};
            if (board.pieceAt(p) == 0) {
                // Written straight into the grid, indexed row `y` then column `x`.
                board.board[p.y][p.x] = team;
                --placed;
            }
        }
    }
    return board;
}

}  // namespace karvel::service::engine::testing
