#include "teaching/StepText.h"

namespace karvel {

std::string stepsText(const std::vector<GameStep>& steps) {
    std::string text;
    for (const GameStep& step : steps) {
        if (step.isPass()) {
            text += text.empty() ? PASS_NAME : std::string(", ") + PASS_NAME;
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
