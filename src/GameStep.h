#pragma once

#include <optional>

#include "Position.h"

namespace karvel {

// The name of a pass wherever steps are named.
inline constexpr const char* PASS_NAME = "Pass";

// One step of a game as the service's analyses and hints name it: a jump by a team, or a pass
// that ends the team's chain of jumps.
struct GameStep {
    Piece team = 0;
    std::optional<Move> jump;  // none: a pass

    bool isPass() const { return !jump.has_value(); }

    friend bool operator==(const GameStep&, const GameStep&) = default;
};

}  // namespace karvel
