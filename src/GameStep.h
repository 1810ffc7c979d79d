#pragma once

#include <optional>

#include "Position.h"

namespace karvel {

// The name of a pass wherever steps are named.
inline constexpr const char* PASS_NAME = "Pass";

// One step of a game as the service records it and its analyses and hints name it: a jump by a
// team, or a pass that ends the team's chain of jumps early. The client and the service share it.
struct GameStep {
    Piece team = 0;
    std::optional<Move> jump;  // none: a pass

    static GameStep jumpOf(Piece team, const Move& move) { return GameStep{team, move}; }
    static GameStep passOf(Piece team) { return GameStep{team, std::nullopt}; }

    bool isPass() const { return !jump.has_value(); }

    friend bool operator==(const GameStep&, const GameStep&) = default;
};

}  // namespace karvel
