#pragma once

#include "GameState.h"
#include "GameStep.h"
#include "Position.h"

namespace karvel::service::engine {

// One step of a game: the rules library's, which the client reads from the service's replies.
using Step = GameStep;

// The squares of an engine jump as a move of the rules.
inline Move moveOf(const Jump& jump) {
    return Move{Position{columnOf(jump.from), rowOf(jump.from)},
                Position{columnOf(jump.to), rowOf(jump.to)}};
}

}  // namespace karvel::service::engine
