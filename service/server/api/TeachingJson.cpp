/*
 * Turns engine steps, analyses and hints into the JSON of replies. Every step, including the best
 * moves and hint moves, goes through stepJson, so passes and jumps have one form everywhere.
 */
#include "TeachingJson.h"

namespace karvel::service::server {

nlohmann::json positionJson(const Position& p) {
    return {{"x", p.x}, {"y", p.y}};
}

nlohmann::json stepJson(const engine::Step& step) {
    nlohmann::json json{{"team", step.team}};
    // A step that is not a pass is read through its jump for from and to.
    if (step.isPass()) {
        json["pass"] = true;
    } else {
        json["from"] = positionJson(step.jump->from);
        json["to"] = positionJson(step.jump->to);
    }
    return json;
}

nlohmann::json analysisJson(const engine::AnalysedGame& game) {
    nlohmann::json steps = nlohmann::json::array();
    for (const engine::AnalysedStep& analysed : game.steps) {
        nlohmann::json json = stepJson(analysed.step);
        json["before"] = analysed.before;
        json["after"] = analysed.after;
        // "best" starts as an empty array, so a step with no best moves still carries the member
        // as [].
        json["best"] = nlohmann::json::array();
        for (const engine::Step& best : analysed.best) {
            json["best"].push_back(stepJson(best));
        }
        steps.push_back(std::move(json));
    }
    // The game's value sits beside the steps; each step's before and after come from its
    // AnalysedStep as given.
    return {{"value", game.value}, {"steps", std::move(steps)}};
}

nlohmann::json hintJson(const engine::Hint& hint) {
    nlohmann::json moves = nlohmann::json::array();
    for (const StepValue& move : hint.moves) {
        nlohmann::json json = stepJson(move.step);
        // Each hint move is its step's JSON plus its own value, and the hint's overall value sits
        // beside the list.
        json["value"] = move.value;
        moves.push_back(std::move(json));
    }
    return {{"value", hint.value}, {"moves", std::move(moves)}};
}

}  // namespace karvel::service::server
