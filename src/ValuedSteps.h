#pragma once

#include <vector>

#include "GameStep.h"

namespace karvel {

// Exact values of a game and of a hint, as the service's engine makes them and its replies carry
// them to the client. In an analysis a value is X's (team 2's) final island score minus O's under
// perfect play by both teams from a position; in a hint, the team to move's minus the other's.

// A step of a game with the values of the positions before and after it. `best` lists every
// legal step at that point whose `after` would equal `before`, so the step kept the value exactly
// when it is in `best`.
struct ValuedStep {
    GameStep step;
    int before = 0;
    int after = 0;
    std::vector<GameStep> best;
};

struct ValuedGame {
    int value = 0;  // of the opening position
    std::vector<ValuedStep> steps;
};

// A legal step of the team to move and its value for that team.
struct StepValue {
    GameStep step;
    int value = 0;
};

// What the team to move can get: the position's value for that team (the largest step value)
// and legal steps with their values.
struct HintValues {
    int value = 0;
    std::vector<StepValue> moves;
};

}  // namespace karvel
