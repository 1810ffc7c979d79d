// Exact analyses and hints against the plain exhaustive search of ReferenceSearch on seeded
// random games, and on hand-made positions whose values are worked out in the comments.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExactAnalysis.h"
#include "RandomPlayouts.h"
#include "ReferenceSearch.h"

namespace karvel::service::engine {
namespace {

using testing::DecisionPoint;
using testing::RandomGame;
using testing::ReferenceSearch;

constexpr int kLog2TableEntries = 16;
// The plain search values positions of up to 12 pieces (four captures into a game) in moments;
// from the opening it takes tens of seconds.
constexpr std::size_t kMostPiecesForReference = 12;

bool smallEnoughForReference(const DecisionPoint& point) {
    return point.board.getPositions(1).size() + point.board.getPositions(2).size() <=
           kMostPiecesForReference;
}

int forX(Piece team, int value) {
    return team == 2 ? value : -value;
}

// Every legal step at a point by the rules library: jumps in menu order, then a pass mid-chain.
std::vector<Step> legalSteps(const DecisionPoint& point) {
    std::vector<Step> steps;
    const std::vector<Position> movers = point.chain
                                             ? std::vector<Position>{*point.chain}
                                             : point.board.getPositionsWithMoves(point.team);
    for (const Position& from : movers) {
        for (const Position& to : point.board.getMoves(from)) {
            steps.push_back(Step::jumpOf(point.team, Move{from, to}));
        }
    }
    if (point.chain) {
        steps.push_back(Step::passOf(point.team));
    }
    return steps;
}

// The value of taking `step` at `point` and playing on perfectly, for the team that takes it.
int referenceStepValue(ReferenceSearch& reference, const DecisionPoint& point, const Step& step) {
    if (step.isPass()) {
        return -reference.value(point.board, opposingTeamOf(point.team), std::nullopt);
    }
    return reference.jumpValue(point.board, point.team, *step.jump);
}

int referenceValueForX(ReferenceSearch& reference, const DecisionPoint& point) {
    return forX(point.team, reference.value(point.board, point.team, point.chain));
}

std::string stepText(const Step& step) {
    return "team " + std::to_string(step.team) + " " +
           (step.isPass()
                ? std::string("pass")
                : Position::toString(step.jump->from) + " to " + Position::toString(step.jump->to));
}

// Whole games are analysed; the steps from the fourth capture on are checked against the plain
// search, the earlier ones by the chain of values (each `before` is the previous `after`).
TEST(ExactAnalysis, EveryValueAndBestListOfRandomGamesMatchesTheExhaustiveSearch) {
    ReferenceSearch reference;
    TranspositionTable table(kLog2TableEntries);
    int passes = 0;
    int checked = 0;
    for (const RandomGame& game : testing::playRandomGames(20, 19)) {
        const AnalysedGame analysis = analyseGame(game.steps, table);
        ASSERT_EQ(analysis.steps.size(), game.steps.size());
        int before = analysis.value;
        for (std::size_t i = 0; i < game.steps.size(); ++i) {
            EXPECT_EQ(analysis.steps[i].before, before);
            before = analysis.steps[i].after;
            const DecisionPoint& point = game.before[i];
            if (!smallEnoughForReference(point)) {
                continue;
            }
            ++checked;
            const DecisionPoint& next = i + 1 < game.steps.size() ? game.before[i + 1] : game.end;
            const AnalysedStep& step = analysis.steps[i];
            SCOPED_TRACE("step " + std::to_string(i) + " on " + point.board.toString());
            passes += game.steps[i].isPass() ? 1 : 0;
            EXPECT_EQ(step.step, game.steps[i]);
            EXPECT_EQ(step.before, referenceValueForX(reference, point));
            EXPECT_EQ(step.after, referenceValueForX(reference, next));

            const int value = reference.value(point.board, point.team, point.chain);
            std::vector<Step> keeping;
            for (const Step& legal : legalSteps(point)) {
                if (referenceStepValue(reference, point, legal) == value) {
                    keeping.push_back(legal);
                }
            }
            ASSERT_EQ(step.best, keeping);
        }
    }
    EXPECT_GT(passes, 0) << "the checked steps should include passes";
    EXPECT_GT(checked, 50);
}

TEST(ExactAnalysis, HintsOfRandomGamesValueEveryLegalStepExactly) {
    ReferenceSearch reference;
    TranspositionTable table(kLog2TableEntries);
    for (const RandomGame& game : testing::playRandomGames(12, 23)) {
        for (const DecisionPoint& point : game.before) {
            if (!smallEnoughForReference(point)) {
                continue;
            }
            SCOPED_TRACE(point.board.toString() + " team " + std::to_string(point.team));
            const Hint hint = hintFor(point.board.toString(), point.team, point.chain, table);
            EXPECT_EQ(hint.value, reference.value(point.board, point.team, point.chain));
            const std::vector<Step> legal = legalSteps(point);
            ASSERT_EQ(hint.moves.size(), legal.size());
            for (std::size_t i = 0; i < legal.size(); ++i) {
                EXPECT_EQ(hint.moves[i].step, legal[i]);
                EXPECT_EQ(hint.moves[i].value, referenceStepValue(reference, point, legal[i]))
                    << stepText(legal[i]);
            }
        }
    }
}

// Games where every step follows a hint's best move: the value never changes, every step is
// among the best, and the last value is the final score of the rules library.
TEST(ExactAnalysis, PerfectGamesKeepTheOpeningValueToTheFinalScore) {
    TranspositionTable table(kLog2TableEntries);
    std::mt19937_64 rng(7);
    for (int game = 0; game < 5; ++game) {
        DecisionPoint point{Board::newGame(), 2, std::nullopt};
        std::vector<Step> steps;
        while (point.chain || point.board.hasAnyMoreMoves(point.team)) {
            const Hint hint = hintFor(point.board.toString(), point.team, point.chain, table);
            std::vector<Step> best;
            for (const StepValue& move : hint.moves) {
                if (move.value == hint.value) {
                    best.push_back(move.step);
                }
            }
            const Step step =
                best[std::uniform_int_distribution<std::size_t>(0, best.size() - 1)(rng)];
            steps.push_back(step);
            if (step.isPass()) {
                point = DecisionPoint{point.board, opposingTeamOf(point.team), std::nullopt};
                continue;
            }
            point.board.move(*step.jump);
            point.chain = point.board.getMoves(step.jump->to).empty()
                              ? std::nullopt
                              : std::optional<Position>(step.jump->to);
            if (!point.chain) {
                point.team = opposingTeamOf(point.team);
            }
        }

        const AnalysedGame analysis = analyseGame(steps, table);
        EXPECT_EQ(analysis.value, 0) << "the opening is a draw";
        for (const AnalysedStep& step : analysis.steps) {
            EXPECT_EQ(step.before, analysis.value);
            EXPECT_EQ(step.after, analysis.value);
            EXPECT_NE(std::find(step.best.begin(), step.best.end(), step.step), step.best.end());
        }
        ASSERT_FALSE(analysis.steps.empty());
        EXPECT_EQ(analysis.steps.back().after,
                  point.board.calculateScore(2) - point.board.calculateScore(1));
    }
}

struct HintCase {
    const char* name;
    const char* board;  // rows "A" to "D"
    Piece team;
    std::optional<Position> chain;
    int value;
    std::vector<StepValue> moves;
};

Step jump(Piece team, Position from, Position to) {
    return Step::jumpOf(team, Move{from, to});
}

TEST(ExactAnalysis, HintsOfHandMadePositions) {
    const std::vector<HintCase> cases = {
        // X takes the last O and keeps an island of one.
        {"last capture",
         "21000000"
         "00000000"
         "00000000"
         "00000000",
         2,
         std::nullopt,
         1,
         {{jump(2, {0, 0}, {2, 0}), 1}}},
        // The same for O, valued from O's side.
        {"last capture by O",
         "12000000"
         "00000000"
         "00000000"
         "00000000",
         1,
         std::nullopt,
         1,
         {{jump(1, {0, 0}, {2, 0}), 1}}},
        // Mid-chain on 1A: jumping takes the last O (+1); passing leaves O without a jump and
        // 1A touching 2A, so nobody scores (0).
        {"jumping on beats passing",
         "21000000"
         "00000000"
         "00000000"
         "00000000",
         2,
         Position{0, 0},
         1,
         {{jump(2, {0, 0}, {2, 0}), 1}, {Step::passOf(2), 0}}},
        // Jumping on joins 3A..8A into an island of six, worth nothing (0); passing leaves O
        // without a jump, and X's 4A..8A an island of five (+9).
        {"passing beats jumping on",
         "21022222"
         "00000000"
         "00000000"
         "00000000",
         2,
         Position{0, 0},
         9,
         {{jump(2, {0, 0}, {2, 0}), 0}, {Step::passOf(2), 9}}},
        // The same board at the start of X's turn: the jump is forced, so the value is 0.
        {"no pass at the start of a turn",
         "21022222"
         "00000000"
         "00000000"
         "00000000",
         2,
         std::nullopt,
         0,
         {{jump(2, {0, 0}, {2, 0}), 0}}},
        // 1A to 3A takes 2A and joins 4A: X's island of two (3) against O's lone 1B (1), +2.
        // 1A to 1C takes 1B: X's two lone pieces (2) against O's lone 2A (1), +1.
        {"the better of two captures",
         "21020000"
         "10000000"
         "00000000"
         "00000000",
         2,
         std::nullopt,
         2,
         {{jump(2, {0, 0}, {2, 0}), 2}, {jump(2, {0, 0}, {0, 2}), 1}}},
    };
    // One table for all, as in the service: a mid-chain position and the same board at the start
    // of a turn come one after the other.
    TranspositionTable table(kLog2TableEntries);
    for (const HintCase& test : cases) {
        SCOPED_TRACE(test.name);
        const Hint hint = hintFor(test.board, test.team, test.chain, table);
        EXPECT_EQ(hint.value, test.value);
        ASSERT_EQ(hint.moves.size(), test.moves.size());
        for (std::size_t i = 0; i < test.moves.size(); ++i) {
            EXPECT_EQ(hint.moves[i].step, test.moves[i].step) << i;
            EXPECT_EQ(hint.moves[i].value, test.moves[i].value) << i;
        }
    }
}

TEST(ExactAnalysis, RefusesAStepThatIsNotLegalWhereItIsTaken) {
    std::mt19937_64 rng(3);
    std::vector<Step> finished = testing::playRandomGame(rng).steps;
    const std::size_t afterTheEnd = finished.size();
    finished.push_back(Step::passOf(2));

    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string message;
    };
    const Step opening = jump(2, {0, 2}, {0, 0});
    const std::vector<Case> cases = {
        {"O opens", {jump(1, {0, 1}, {0, 3})}, "step 0: it is team 2's turn"},
        {"X twice", {opening, jump(2, {1, 2}, {1, 0})}, "step 1: it is team 1's turn"},
        {"a pass at the start of a turn", {Step::passOf(2)}, "step 0: a pass is allowed only"},
        {"a jump over an empty square",
         {opening, jump(1, {1, 1}, {1, 3}), jump(2, {0, 0}, {2, 2})},
         "step 2: the rules do not allow"},
        {"a step after the end", finished,
         "step " + std::to_string(afterTheEnd) + ": the game is already over"},
    };
    TranspositionTable table(kLog2TableEntries);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            analyseGame(test.steps, table);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()).rfind(test.message, 0), 0u) << error.what();
        }
    }
}

TEST(ExactAnalysis, HintsRefuseRequestsOutsideTheirPreconditions) {
    const std::string opening = Board::newGame().toString();
    TranspositionTable table(kLog2TableEntries);
    EXPECT_THROW(hintFor(opening, 3, std::nullopt, table), std::invalid_argument);
    EXPECT_THROW(hintFor(opening, 2, Position{0, 1}, table), std::invalid_argument);  // O's piece
    EXPECT_THROW(hintFor(opening, 2, Position{8, 0}, table), std::invalid_argument);
    EXPECT_THROW(hintFor(std::string(32, '0'), 2, std::nullopt, table), std::invalid_argument);
}

}  // namespace
}  // namespace karvel::service::engine
