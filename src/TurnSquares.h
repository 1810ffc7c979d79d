#pragma once

#include <optional>
#include <vector>

#include "Board.h"
#include "Position.h"

namespace karvel {

// The squares of one turn, each list in board order: the square the piece left, every square it
// landed on (the last one included), and the squares of the pieces it took.
struct TurnSquares {
    std::vector<Position> left;
    std::vector<Position> landed;
    std::vector<Position> taken;

    bool empty() const { return left.empty() && landed.empty() && taken.empty(); }
    friend bool operator==(const TurnSquares&, const TurnSquares&) = default;
};

// The turn of `mover` that leads from `before` to `after`: one piece jumping one or more times,
// by the rules, over pieces of the other team, which leave the board. A landing square is named
// only when every such turn passes through it. None when the boards are equal, or when no single
// turn of `mover` leads from one to the other (better no mark than a wrong one).
std::optional<TurnSquares> findTurn(const Board& before, const Board& after, Piece mover);

}  // namespace karvel
