#pragma once

#include <nlohmann/json.hpp>

#include "ExactAnalysis.h"
#include "Position.h"
#include "Step.h"

namespace karvel::service::server {

// The JSON forms of squares, steps, analyses and hints in replies.
nlohmann::json positionJson(const Position& p);
// {"team", "from", "to"} for a jump, {"team", "pass": true} for a pass.
nlohmann::json stepJson(const engine::Step& step);
// {"value", "steps": [step with "before", "after" and "best"]}; values for X.
nlohmann::json analysisJson(const engine::AnalysedGame& game);
// {"value", "moves": [step with "value"]}; values for the team to move.
nlohmann::json hintJson(const engine::Hint& hint);

}  // namespace karvel::service::server
