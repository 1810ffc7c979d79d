// Turning an analysis reply into turns, what each cost, the best turn instead, each side's
// losses; and refusing replies that do not fit the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error/AnalysisReplyError.h"
#include "teaching/GameAnalysis.h"
#include "teaching/StepText.h"

namespace karvel {
namespace {

// Squares are {x, y}, shown as the number x+1 and the letter A+y, so {0, 2} is "1C", as the
// expected texts below show.
GameStep jump(Piece team, Position from, Position to) {
    return GameStep{team, Move{from, to}};
}

GameStep pass(Piece team) {
    return GameStep{team, std::nullopt};
}

// A legal opening of five steps: X 1C-1A; O 2B-4D, a mistake of 2 (2B-2D keeps the draw);
// X 2C-4A; O 7B-5D, after which 5D could jump on to 3B, and a pass that costs 1 more.
const GameStep kX1 = jump(2, {0, 2}, {0, 0});
// The second O step after kO1 would be kO1Best; kO2On goes on from kO2's landing square {4, 3}.
const GameStep kO1 = jump(1, {1, 1}, {3, 3});
const GameStep kO1Best = jump(1, {1, 1}, {1, 3});
const GameStep kX2 = jump(2, {1, 2}, {3, 0});
const GameStep kO2 = jump(1, {6, 1}, {4, 3});
const GameStep kO2On = jump(1, {4, 3}, {2, 1});

// Values are X's margin. Each step's before equals the previous step's after: 0, 0, 2, 2 and then
// 3. X is team 2 and opens.
AnalysisReply openingReply() {
    return AnalysisReply{0,
                         {
                             {kX1, 0, 0, {kX1}},
                             {kO1, 0, 2, {kO1Best}},
                             {kX2, 2, 2, {kX2}},
                             {kO2, 2, 2, {kO2}},
                             {pass(1), 2, 3, {kO2On}},
                         }};
}

// Five steps make four turns, because O's chain 7B to 5D and its pass form one turn. A cost is the
// rise for an O turn (2 - 0 = 2) and the fall for an X turn.
TEST(GameAnalysisTest, GroupsStepsIntoTurnsWithTheirCostAndTheBestInstead) {
    const GameAnalysis analysis = analyseReply(openingReply());
    ASSERT_EQ(analysis.turns.size(), 4u);

    struct Expected {
        Piece team;
        std::string steps;
        int before;
        int after;
        int cost;
        std::string bestInstead;
    };
    const std::vector<Expected> expected = {
        {2, "1C to 1A", 0, 0, 0, ""},
        {1, "2B to 4D", 0, 2, 2, "2B to 2D"},
        {2, "2C to 4A", 2, 2, 0, ""},
        {1, "7B to 5D, Pass", 2, 3, 1, "7B to 5D to 3B"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("turn " + std::to_string(i));
        const AnalysedTurn& turn = analysis.turns[i];
        EXPECT_EQ(turn.team, expected[i].team);
        EXPECT_EQ(stepsText(turn.steps), expected[i].steps);
        EXPECT_EQ(turn.before, expected[i].before);
        EXPECT_EQ(turn.after, expected[i].after);
        EXPECT_EQ(turn.cost, expected[i].cost);
        EXPECT_EQ(stepsText(turn.bestInstead), expected[i].bestInstead);
    }

    EXPECT_EQ(analysis.x.lost, 0);
    EXPECT_FALSE(analysis.x.biggestMistake.has_value());
    // O's losses add up to 2 + 1 = 3. biggestMistake is the index of the turn with the largest
    // cost: turn 1, worth 2.
    EXPECT_EQ(analysis.o.lost, 3);
    EXPECT_EQ(analysis.o.biggestMistake, 1u);
}

TEST(GameAnalysisTest, EachTurnCarriesTheBoardsBeforeAndAfterIt) {
    const GameAnalysis analysis = analyseReply(openingReply());
    EXPECT_EQ(analysis.turns[0].boardBefore.toString(), Board::newGame().toString());
    EXPECT_EQ(analysis.turns[0].boardAfter.toString(), "20000000011111110222222200000000");
    EXPECT_EQ(analysis.turns[1].boardBefore.toString(), "20000000011111110222222200000000");
    EXPECT_EQ(analysis.turns[3].boardBefore.toString(), "20020000000111110002222200010000");
    EXPECT_EQ(analysis.turns[3].boardAfter.toString(), "20020000000111010002202200011000");
    // The marks are the square left, each landing and each piece taken. 7B to 5D takes the piece
    // midway, at ((6 + 4) / 2, (1 + 3) / 2) = {5, 2}; the pass adds no mark.
    EXPECT_EQ(analysis.turns[3].marks, (TurnSquares{{{6, 1}}, {{4, 3}}, {{5, 2}}}));
}

// A chain's marks in board order, as drawn: the square left, every landing, every piece taken.
TEST(GameAnalysisTest, AChainMarksEveryLandingAndEveryPieceTaken) {
    // The piece taken lies midway between the squares, so {3, 2} to {3, 0} takes {3, 1} and {3, 0}
    // to {1, 2} takes {2, 1}.
    const GameStep chainFirst = jump(2, {3, 2}, {3, 0});   // over 4B
    const GameStep chainSecond = jump(2, {3, 0}, {1, 2});  // over 3B, back down to 2C
    // O's 2B to 2D takes X's 2C, which leaves 2C empty for X's chain from 4C over 4B and 3B.
    AnalysisReply reply{0, {{kX1, 0, 0, {kX1}}, {kO1Best, 0, 0, {}}}};
    reply.steps.push_back({chainFirst, 0, 0, {}});
    reply.steps.push_back({chainSecond, 0, 0, {}});
    // A step with no cost may name no best step; only a costly step needs one.
    const GameAnalysis analysis = analyseReply(reply);
    ASSERT_EQ(analysis.turns.size(), 3u);
    EXPECT_EQ(stepsText(analysis.turns[2].steps), "4C to 4A to 2C");
    // {2, 1}, which was jumped second, is listed before {3, 1}, because the marks follow board
    // order and not jump order.
    EXPECT_EQ(analysis.turns[2].marks, (TurnSquares{{{3, 2}}, {{3, 0}, {1, 2}}, {{2, 1}, {3, 1}}}));
}

TEST(GameAnalysisTest, AnAnalysisWithoutStepsHasNoTurns) {
    // An empty reply is valid, not refused, and gives no turns.
    const GameAnalysis analysis = analyseReply(AnalysisReply{0, {}});
    EXPECT_TRUE(analysis.turns.empty());
}

TEST(GameAnalysisTest, RefusesRepliesThatDoNotFitTheGame) {
    struct Case {
        const char* name;
        AnalysisReply reply;
        const char* message;
    };
    // Indices in the messages count from 1, and "best 2" is the second entry of a step's best
    // list. The messages are matched as substrings.
    const std::vector<Case> cases = {
        {"O opens", {0, {{jump(1, {0, 1}, {0, 3}), 0, 0, {}}}}, "step 1 is not by the team"},
        {"a jump over nothing",
         {0,
          {{jump(2, {0, 2}, {0, 0}), 0, 0, {}},
           {jump(1, {1, 1}, {1, 3}), 0, 0, {}},
           {jump(2, {0, 0}, {2, 2}), 0, 0, {}}}},
         "step 3 is a jump the rules do not allow"},
        {"a jump onto a piece",
         {0, {{jump(2, {0, 2}, {2, 2}), 0, 0, {}}}},
         "step 1 is a jump the rules do not allow"},
        {"a pass at the start of a turn",
         {0, {{pass(2), 0, 0, {}}}},
         "step 1 passes outside a chain"},
        {"another piece mid-chain",
         {0,
          {{kX1, 0, 0, {}},
           {kO1, 0, 0, {}},
           {kX2, 0, 0, {}},
           {kO2, 0, 0, {}},
           {jump(1, {5, 1}, {5, 3}), 0, 0, {}}}},
         "step 5 does not go on from the square"},
        {"the other team mid-chain",
         {0,
          {{kX1, 0, 0, {}},
           {kO1, 0, 0, {}},
           {kX2, 0, 0, {}},
           {kO2, 0, 0, {}},
           {jump(2, {4, 2}, {6, 0}), 0, 0, {}}}},
         "step 5 is not by the team"},
        {"an illegal best step",
         {0, {{kX1, 0, 0, {kX1, jump(2, {0, 2}, {0, 1})}}}},
         "step 1 best 2 is a jump the rules do not allow"},
        {"the first value is not the opening's",
         {1, {{kX1, 0, 0, {kX1}}}},
         "step 1 starts from another value"},
        {"values that do not follow on",
         {0, {{kX1, 0, 0, {kX1}}, {kO1, 1, 1, {kO1}}}},
         "step 2 starts from another value"},
        {"a step that gains for X", {0, {{kX1, 0, 2, {kX1}}}}, "step 1 raises its player's value"},
        {"a step that gains for O",
         {0, {{kX1, 0, 0, {kX1}}, {kO1, 0, -1, {kO1}}}},
         "step 2 raises its player's value"},
        {"a costly step without a best",
         {0, {{kX1, 0, -2, {}}}},
         "step 1 cost points but names no best step"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            analyseReply(test.reply);
            ADD_FAILURE() << "no error";
        } catch (const error::AnalysisReplyError& failure) {
            EXPECT_NE(failure.message.find(test.message), std::string::npos) << failure.message;
        }
    }
}

}  // namespace
}  // namespace karvel
