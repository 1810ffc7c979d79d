/*
 * Builds the 32 per-square marks the board is drawn with: an opponent's last turn with the
 * player's choice and a hint, an analysed turn with its best jump, or a finished game's islands.
 * Each builder marks in the order of SquareMark, so a later kind overwrites an earlier one where
 * squares are shared.
 */
#include "terminal/BoardMarks.h"

#include "terminal/DisplayText.h"

namespace karvel::terminal {

namespace {

void mark(BoardMarks& marks, const std::vector<Position>& squares, SquareMark kind) {
    for (const Position& square : squares) {
        const int index = choice(square);
        // A square whose index falls outside the 32 entries is skipped rather than written.
        if (index >= 0 && index < static_cast<int>(marks.size())) {
            marks[static_cast<std::size_t>(index)] = kind;
        }
    }
}

}  // namespace

BoardMarks boardMarks(const TurnSquares& lastTurn, const ChoiceSquares& chosen) {
    BoardMarks marks{};
    // The last turn goes first, so the targets, the chosen piece and the hinted square are drawn
    // over it.
    mark(marks, lastTurn.left, SquareMark::LAST_TURN);
    mark(marks, lastTurn.landed, SquareMark::LAST_TURN);
    mark(marks, lastTurn.taken, SquareMark::LAST_TURN);
    mark(marks, chosen.targets, SquareMark::TARGET);
    if (chosen.piece) {
        mark(marks, {*chosen.piece}, SquareMark::CHOICE);
    }
    if (chosen.hinted) {
        mark(marks, {*chosen.hinted}, SquareMark::HINT);
    }
    return marks;
}

BoardMarks analysedTurnMarks(const TurnSquares& played, const std::vector<Position>& best) {
    BoardMarks marks{};
    mark(marks, played.left, SquareMark::PLAYED);
    mark(marks, played.landed, SquareMark::PLAYED);
    mark(marks, played.taken, SquareMark::PLAYED);
    // Marked last, so a square both played and in the best jump shows as best.
    mark(marks, best, SquareMark::BEST);
    return marks;
}

BoardMarks islandMarks(const std::vector<std::vector<Position>>& islands) {
    BoardMarks marks{};
    for (const std::vector<Position>& island : islands) {
        mark(marks, island, SquareMark::ISLAND);
    }
    return marks;
}

}  // namespace karvel::terminal
