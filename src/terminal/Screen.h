#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/BoardMarks.h"
#include "terminal/LineEditor.h"

// The screen layer: one curses screen per process with four full-screen panels (creation, play,
// rules, error). The mode says which panel shows and which window text goes to.
namespace karvel::terminal {

inline constexpr int CREATION_MODE = 0;
inline constexpr int PLAY_MODE = 1;
inline constexpr int RULES_MODE = 2;
inline constexpr int ERROR_MODE = 3;
inline constexpr int ANALYSIS_MODE = 4;

// The smallest terminal the screens fit on; below it a single line asks for a larger one and
// play waits.
inline constexpr int MIN_COLUMNS = 60;
inline constexpr int MIN_LINES = 24;

// Opens the screen and builds every window; ends in creation mode.
void startCurses();
// Closes the screen unless it is already closed; also runs when the process exits.
void endCurses();

void setMode(int mode);
int getMode();
void showCreate();  // creation mode unless already there
void showPlay();    // play mode unless already there

// The key line under the creation and play panels, from now on: "(r) Rules | (esc) Quit" and
// the keys the screen shown offers beyond them.
void showKeyLine(const std::string& line);

// Operations on the current text window (none in error mode).
void clearWindow();
void write(const std::string& text);
void setCursor(int x, int y);
// One typed line of at most 80 characters, edited at the cursor of the current text window and
// starting as `start` says; none when the user leaves it with Esc.
std::optional<std::string> read(const LineEditor::Start& start = {});

// Rewrites line `line` of the current text window with `text`, leaving the others as they are.
void writeLine(int line, const std::string& text);

// What runs while a key is awaited anywhere and `every` passes without one; `run` gives whether
// the question waiting for the key still stands. Without `run` nothing runs and keys are simply
// awaited.
struct IdleAction {
    std::chrono::milliseconds every{0};
    std::function<bool()> run;
};
// Installs `action`; gives back the one it replaces.
IdleAction setIdleAction(IdleAction action);
// A key typed within `wait`, following any change of the terminal's size; none once the time is
// up.
std::optional<int> keyWithin(std::chrono::milliseconds wait);

// Drops the keys typed so far, so that nothing typed before a question answers it; called
// before the question shows, since a key typed once it shows is an answer.
void discardTypeAhead();
// One key from the standard screen; a change of size only redraws.
int waitPress();
// Waits `seconds`, following any change of the terminal's size at once; keys typed meanwhile are
// dropped. The play loop's pause between polls.
void idle(int seconds);
// The error screen until a key typed once it shows, then the previous panel again.
void showError(const std::string& message);
// The rules until a key, then the previous panel again.
void showRules();
// The 32 symbols of the board, row "A" first, into the play panel, each square with its mark:
// a background colour where the terminal has colours (the pieces of the two teams then in two
// colours too), else underline for the last turn, reverse for the squares of a choice and bold
// as well for the chosen piece. The characters are the same either way.
void drawBoard(const std::string& symbols, const BoardMarks& marks = {});
// The game at a glance, beside the board in the play panel, one line each, when the terminal is
// 100 columns wide or more; kept and shown again when it grows that wide.
void showSidePanel(const std::vector<std::string>& lines);

// A board of the analysis view (32 symbols, row "A" first) with its marks, and the lines beside
// it: what it shows ("Before turn 5 (X)"), each mark drawn as a swatch before its word ("played",
// "best"), and the value of the position ("Perfect play from here: X wins by 2").
struct AnalysisBoard {
    std::string caption;
    std::vector<std::pair<SquareMark, std::string>> legend;
    std::string value;
    std::string board;
    BoardMarks marks{};
};

// What can be selected in the analysis view: the opening, then each turn. A turn shows the
// position its player faced, or the position after it; the opening has no after.
struct AnalysisEntry {
    std::string line;  // in the list
    AnalysisBoard faced;
    std::optional<AnalysisBoard> after;
};

// The analysis of a game, in the display's words.
struct AnalysisPage {
    std::vector<std::string> chart;    // the value after each entry, one column each
    std::size_t chartFirstColumn = 0;  // the opening's column in the chart's rows
    std::string losses;                // under the board and chart
    std::string heading;               // above the list
    std::vector<AnalysisEntry> entries;
    std::string help;  // at the foot
    // The entry selected when the view opens: the turn that cost its player the most.
    std::size_t costliest = 0;
};

// The analysis view, its costliest turn selected, until a key other than Left and Right (which
// step through the entries), Home and End, or Space (which switches between the position faced
// and the position after the turn); then the previous panel again. The list scrolls to keep the
// selected entry in view, and a marker under the chart points at its column.
void showAnalysis(const AnalysisPage& page);

// Clears the terminal and redraws every visible cell, wiping whatever reached the terminal
// outside curses (a line written to standard output while the screen is open).
void repaintScreen();

}  // namespace karvel::terminal
