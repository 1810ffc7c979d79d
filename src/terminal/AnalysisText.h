#pragma once

#include "teaching/GameAnalysis.h"
#include "terminal/Screen.h"

namespace karvel::terminal {

// The analysis view's texts and boards for an analysed game: the chart of the value, each side's
// losses and worst turn, and the opening then each turn, with its line in the list (number, team,
// jumps, cost and, where it cost points, the best turn instead) and its boards: the position the
// player faced with the turn played and the best jump marked, and the position after it.
AnalysisPage analysisPage(const GameAnalysis& analysis);

}  // namespace karvel::terminal
