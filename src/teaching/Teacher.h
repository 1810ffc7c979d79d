#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Position.h"
#include "teaching/GameAnalysis.h"

namespace karvel {

// What a hint comes to on the screen: the line under the menu, and the square to mark on the
// board (the hinted piece or landing square) when there is one.
struct HintLine {
    std::string text;
    std::optional<Position> mark;
};

// The analysis of the game just played, or why there is none.
struct AnalysisOutcome {
    std::optional<GameAnalysis> analysis;
    std::string failure;
};

// What the player may ask of the service's perfect play while a question waits for an answer.
// The display calls these; the controller answers them, asking the service. Neither throws.
struct Teacher {
    // For the move question being asked: `piece` is none for the question of which piece to
    // move, else the piece whose landing square is asked for (chosen, or in a chain of jumps).
    std::function<HintLine(const std::optional<Position>& piece)> hint;
    std::function<AnalysisOutcome()> analysis;
    // Whether the game being played gives hints (only a game against the AI does), so that the
    // hint key is named only there.
    std::function<bool()> givesHints = {};
};

}  // namespace karvel
