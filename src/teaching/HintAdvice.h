#pragma once

#include <optional>
#include <string>

#include "teaching/AnalysisReply.h"

namespace karvel {

// The best answer to a move question, from a hint.
struct HintAdvice {
    std::string choice;            // the menu entry to pick: a square ("3C") or "Pass"
    std::optional<Position> mark;  // the hinted piece or landing square; none for a pass
    int value = 0;                 // what the choice leads to, for the player
    std::string text;              // "Hint: 3C keeps a draw", "Hint: 2C to 4A, you win by 3"
};

// The best choice for the question being asked. Without `piece` it is the question of which
// piece to move: the piece whose best jump is worth most. With `piece` (the piece chosen, or the
// piece in the middle of a chain of jumps) it is the question of where that piece lands: its best
// jump, or a pass where the hint offers one. Equal choices go to the first in the hint's order,
// which is the menus' order. None when the hint has no jump for the question.
std::optional<HintAdvice> adviseOnQuestion(const HintReply& hint, std::optional<Position> piece);

}  // namespace karvel
