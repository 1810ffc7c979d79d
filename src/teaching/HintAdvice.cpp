/*
 * Picks the best answer to the move question being asked from a hint's moves and words it as the
 * hint line. answersQuestion keeps only the moves the question can choose, adviseOnQuestion takes
 * the first of the highest value among them and picks the square to mark, and outcomeText ends the
 * sentence with what the choice leads to.
 */
#include "teaching/HintAdvice.h"

#include "teaching/StepText.h"

namespace karvel {

namespace {

// Asking which piece to move, every jump answers but a pass does not; asking where a piece lands,
// only that piece's jumps and any pass answer.
bool answersQuestion(const GameStep& step, const std::optional<Position>& piece) {
    if (!piece) {
        return !step.isPass();
    }
    return step.isPass() || step.jump->from == *piece;
}

// What the choice leads to, as the end of the hint's sentence.
std::string outcomeText(int value, int positionValue) {
    if (value > 0) {
        return ", you win by " + std::to_string(value);
    }
    if (value < 0) {
        return ", you lose by " + std::to_string(-value);
    }
    // "keeps" when the hinted position was already worth a draw, "leads to" when the choice turns
    // a won or lost position into a draw.
    return positionValue == 0 ? " keeps a draw" : " leads to a draw";
}

}  // namespace

std::optional<HintAdvice> adviseOnQuestion(const HintReply& hint, std::optional<Position> piece) {
    const HintMove* best = nullptr;
    bool jumpFound = false;
    for (const HintMove& move : hint.moves) {
        // The strict comparison keeps the first of equal values, so the hint's order settles ties.
        if (answersQuestion(move.step, piece) && (best == nullptr || move.value > best->value)) {
            best = &move;
        }
        jumpFound = jumpFound || (answersQuestion(move.step, piece) && !move.step.isPass());
    }
    // A question always offers a jump; a hint without one for it is about another position.
    if (!jumpFound) {
        return std::nullopt;
    }
    HintAdvice advice;
    advice.value = best->value;
    if (best->step.isPass()) {
        advice.choice = stepsText({best->step});
        advice.text = advice.choice;
    } else if (!piece) {
        advice.mark = best->step.jump->from;
        advice.choice = squareName(*advice.mark);
        advice.text = advice.choice;
    } else {
        advice.mark = best->step.jump->to;
        advice.choice = squareName(*advice.mark);
        advice.text = stepsText({best->step});
    }
    advice.text = "Hint: " + advice.text + outcomeText(advice.value, hint.value);
    return advice;
}

}  // namespace karvel
