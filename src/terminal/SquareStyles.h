#pragma once

#include "terminal/BoardMarks.h"
#include "terminal/ProvideCurses.h"

// How the screen layer shows a square of the board: its piece and its mark.
namespace karvel::terminal {

struct SquareStyle {
    attr_t attributes = A_NORMAL;
    short pair = 0;
};

// Sets up the colour pairs when the terminal has colours; once the screen is open.
void setUpSquareStyles();

// The style of a square holding `symbol` (" ", "O" or "X") with `mark`.
SquareStyle squareStyle(char symbol, SquareMark mark);

}  // namespace karvel::terminal
