#pragma once

#include <string>

#include "terminal/BoardMarks.h"
#include "terminal/ProvideCurses.h"

// The screen layer's windows and key reading, for the menus that draw into them.
namespace karvel::terminal {

struct ScreenWindows {
    WINDOW* createWindow = nullptr;
    WINDOW* createChoicesWindow = nullptr;
    WINDOW* playWindow = nullptr;
    WINDOW* innerBoard = nullptr;
    WINDOW* outerBoard = nullptr;
    WINDOW* playText = nullptr;
    WINDOW* choicesWindow = nullptr;
    WINDOW* rulesWindow = nullptr;
    WINDOW* errorWindow = nullptr;
    WINDOW* analysisWindow = nullptr;
    WINDOW* analysisInnerBoard = nullptr;
    WINDOW* analysisOuterBoard = nullptr;
};

const ScreenWindows& screenWindows();

// The current text window, or none in error mode.
WINDOW* getWindow();

// One key from `window`. When the terminal's input has ended (curses answers every read with an
// error), throws EndOfInput instead of spinning.
int readKey(WINDOW* window);

// One key from the standard screen, once the terminal is large enough. A change of the
// terminal's size is followed at once (every window made again for the new size and filled with
// what it held) and reported as KEY_CODE_RESIZE. Not for a caller that has a menu posted.
int nextKey();
// Makes the windows anew for the terminal's present size, as nextKey does; a menu must be taken
// down first and put up again after, on the new windows.
void followResize();

// Draws the board's labels into `outer` and its framed squares, each with its mark, into `inner`.
void drawBoardWindows(WINDOW* outer, WINDOW* inner, const std::string& symbols,
                      const BoardMarks& marks);

// The terminal is below the smallest size the screens need.
bool terminalTooSmall();

// Brings the terminal up to date through the panel stack, so that the key line and the notice
// of a too small terminal stay above the panels.
void showChanges();

}  // namespace karvel::terminal
