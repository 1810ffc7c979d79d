#pragma once

#include "GameAnalysis.h"
#include "terminal/Screen.h"

namespace karvel::terminal {

// The analysis view's texts and boards for an analysed game: the value with perfect play, the
// graph of the value, each side's losses and biggest mistake, and one line per turn (its number,
// team, jumps, cost and, where it cost points, the best turn instead).
AnalysisPage analysisPage(const GameAnalysis& analysis);

}  // namespace karvel::terminal
