#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Position.h"
#include "Step.h"
#include "TranspositionTable.h"
#include "ValuedSteps.h"

namespace karvel::service::engine {

// Exact values of a game's steps, for teaching: what each position is worth under perfect play
// by both teams, and which steps keep that worth. Every search goes through the given table, so
// a warm table (sharedSolverTable) makes them cheap.

// An analysed step: its values, and in `best` every legal step that keeps the value before it
// (jumps in board order of the piece, then in the rules' direction order; a pass last).
using AnalysedStep = ValuedStep;
using AnalysedGame = ValuedGame;

// Replays `steps` from the opening (X first; a team whose turn comes without a jump has lost the
// game's last turn and the game is over) and values each one. The steps may stop before the end
// of the game. Throws std::invalid_argument naming the step (counted from 0) when a step is not
// legal there: wrong team, a jump the rules do not allow, a pass outside a chain of jumps, or any
// step after the end of the game.
AnalysedGame analyseGame(const std::vector<Step>& steps, TranspositionTable& table);

// What the team to move can get: the position's value for that team and every legal step (jumps
// in board order of the piece, then in the rules' direction order; a pass last, mid-chain only)
// with its value. The value is the largest step value.
using Hint = HintValues;

// The hint for `team` to move on `boardText`, mid-chain from `chainFrom` when set (that piece may
// jump on, or the team may pass). Throws std::invalid_argument on the inputs that
// checkedRequestState refuses.
Hint hintFor(const std::string& boardText, Piece team, std::optional<Position> chainFrom,
             TranspositionTable& table);

}  // namespace karvel::service::engine
