#pragma once

#include <optional>

#include "GameState.h"
#include "Position.h"

namespace karvel::service::engine {

// One step of a game as the service records it: a jump by a team, or a pass that ends a chain of
// jumps early.
struct Step {
    Piece team = 0;
    std::optional<Move> jump;  // none: a pass

    static Step jumpOf(Piece team, const Move& move) { return Step{team, move}; }
    static Step passOf(Piece team) { return Step{team, std::nullopt}; }
    bool isPass() const { return !jump.has_value(); }

    friend bool operator==(const Step&, const Step&) = default;
};

// The squares of an engine jump as a move of the rules.
inline Move moveOf(const Jump& jump) {
    return Move{Position{columnOf(jump.from), rowOf(jump.from)},
                Position{columnOf(jump.to), rowOf(jump.to)}};
}

}  // namespace karvel::service::engine
