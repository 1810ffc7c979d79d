#include "StepText.h"

#include "terminal/ChoiceLabels.h"

namespace karvel {

namespace {

constexpr int kColumns = 8;

}  // namespace

std::string squareName(const Position& square) {
    return terminal::getChoice(square.x + kColumns * square.y);
}

std::string stepsText(const std::vector<GameStep>& steps) {
    std::string text;
    for (const GameStep& step : steps) {
        if (step.isPass()) {
            text += text.empty() ? terminal::PASS_LABEL : std::string(", ") + terminal::PASS_LABEL;
            continue;
        }
        // A chain goes on from where the last jump landed, so only the landing is named again.
        if (text.empty()) {
            text = squareName(step.jump->from);
        }
        text += " to " + squareName(step.jump->to);
    }
    return text;
}

}  // namespace karvel
