#pragma once

#include <array>
#include <optional>
#include <vector>

#include "Position.h"
#include "TurnSquares.h"

namespace karvel::terminal {

// How a square of the board is marked; a later kind wins over an earlier one on the same square.
// HINT marks the piece or landing square a hint advises. ISLAND marks the scoring islands of a
// finished game, in the colour of their side. PLAYED and BEST belong to the analysis: a turn as
// it was played, and the jump perfect play made instead.
enum class SquareMark { NONE, LAST_TURN, TARGET, CHOICE, HINT, ISLAND, PLAYED, BEST };

// One mark per square, by choice index x + 8 * y.
using BoardMarks = std::array<SquareMark, 32>;

// What the player is choosing: the piece, and the squares it may land on or the one pointed at.
struct ChoiceSquares {
    std::optional<Position> piece;
    std::vector<Position> targets;
    std::optional<Position> hinted = std::nullopt;
};

// The opponent's last turn, with the player's choice on top of it and a hint's square on top of
// both.
BoardMarks boardMarks(const TurnSquares& lastTurn, const ChoiceSquares& chosen);

// A turn of the analysis: its squares as played, with the best jump's two squares on top.
BoardMarks analysedTurnMarks(const TurnSquares& played, const std::vector<Position>& best);

// The squares of the given islands.
BoardMarks islandMarks(const std::vector<std::vector<Position>>& islands);

}  // namespace karvel::terminal
