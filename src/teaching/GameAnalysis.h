#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Board.h"
#include "GameStep.h"
#include "TurnSquares.h"
#include "teaching/AnalysisReply.h"

namespace karvel {

// A turn of an analysed game: one team's steps from the start of its turn to its last jump or
// its pass. Values are for X (X's final score minus O's under perfect play).
struct AnalysedTurn {
    Piece team = 0;
    std::vector<GameStep> steps;
    int before = 0;
    int after = 0;
    int cost = 0;  // the points the turn cost its player: 0 for a perfect turn
    // Where the turn cost points: its steps before the first one that cost any, then the first
    // best step there. When that step is a jump, the best turn may go on jumping after it; the
    // analysis does not say how.
    std::vector<GameStep> bestInstead;
    Board boardBefore;
    Board boardAfter;
    TurnSquares marks;  // the squares the turn's piece left, landed on and took from
};

// What one side lost over the game.
struct SideLosses {
    int lost = 0;
    std::optional<std::size_t> biggestMistake;  // the turn that cost the most, the first of equals
};

struct GameAnalysis {
    int value = 0;  // of the opening, for X
    std::vector<AnalysedTurn> turns;
    SideLosses x;  // team 2
    SideLosses o;  // team 1
};

// Replays the reply's steps from the opening by the rules and groups them into turns. Throws
// error::AnalysisReplyError when a step or a best step is not legal where it stands, when the
// values do not follow on (the opening's value is the first step's `before`, each `after` the
// next `before`), when a step raises its player's value, or when a step that cost points names
// no best step.
GameAnalysis analyseReply(const AnalysisReply& reply);

}  // namespace karvel
