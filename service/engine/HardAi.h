#pragma once

#include <random>

#include "AiOptions.h"
#include "TranspositionTable.h"

namespace karvel::service::engine {

// The table shared by every exact search of the process: the Hard AI's, hints' and analyses'.
// 2^20 entries (8 MB): ten times the states of the opening solve, so games in progress mostly
// find their values already there.
constexpr int kLog2SharedSolverTableEntries = 20;
TranspositionTable& sharedSolverTable();

// A perfect choice, ties broken at random. Searches share one process-wide
// table, so later moves of a game mostly read values that earlier searches found.
AiOption chooseHardOption(const GameState& state, std::mt19937_64& rng);

}  // namespace karvel::service::engine
