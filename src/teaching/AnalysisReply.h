#pragma once

#include <vector>

#include "GameStep.h"
#include "ValuedSteps.h"
#include "common/serializer/object/Json.h"

namespace karvel {

// The service's exact values, as read from its replies. A value is a final margin under perfect
// play by both teams: in an analysis X's score minus O's, in a hint the player's minus the
// opponent's.

// The analysis of a game: {"value", "steps": [{"team", "from", "to" | "pass": true, "before",
// "after", "best": [steps]}]}.
using AnalysisReply = ValuedGame;

// A legal step of the player and what it leads to.
using HintMove = StepValue;

// A hint: {"value", "moves": [{"team", "from", "to" | "pass": true, "value"}]}.
using HintReply = HintValues;

// Readers of the JSON forms above. They check form only: every value a whole number from -99 to
// 99, teams 1 or 2, squares on the board, a step either a jump (`from` and `to`, each {"x", "y"})
// or a pass, never both. Fields not named are ignored. A step in `best` without a team is the
// team of its step; a hint's move may leave its team out (0 then): all of them are the player's.
// Throw error::AnalysisReplyError naming the field at fault.
AnalysisReply readAnalysisReply(const common::serializer::object::JsonValue& reply);
HintReply readHintReply(const common::serializer::object::JsonValue& reply);

}  // namespace karvel
