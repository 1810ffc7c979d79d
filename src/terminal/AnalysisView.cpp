// The analysis view: the board of the selected turn with the game's summary beside it, and the
// list of turns under it, which scrolls to keep the selected turn in view.
#include <algorithm>

#include "terminal/Keys.h"
#include "terminal/OneLine.h"
#include "terminal/Screen.h"
#include "terminal/ScreenWindows.h"

namespace karvel::terminal {

namespace {

constexpr int SUMMARY_LEFT = 21;  // right of the board
constexpr int HEADING_LINE = 8;   // under the board
constexpr int LIST_TOP = HEADING_LINE + 1;
// Without turns, the opening board stands alone.
constexpr const char* OPENING = "        OOOOOOOOXXXXXXXX        ";

void putLine(WINDOW* window, int line, int left, const std::string& text) {
    if (line < LINES && left < COLS) {
        mvwaddstr(window, line, left, oneLine(text, static_cast<std::size_t>(COLS - left)).c_str());
    }
}

void drawPage(const AnalysisPage& page, std::size_t selected) {
    const ScreenWindows& w = screenWindows();
    WINDOW* window = w.analysisWindow;
    werase(window);
    if (page.turns.empty()) {
        drawBoardWindows(w.analysisOuterBoard, w.analysisInnerBoard, OPENING, {});
    } else {
        const AnalysisTurnView& turn = page.turns[selected];
        drawBoardWindows(w.analysisOuterBoard, w.analysisInnerBoard, turn.board, turn.marks);
    }
    for (std::size_t i = 0; i < page.summary.size(); ++i) {
        putLine(window, static_cast<int>(i), SUMMARY_LEFT, page.summary[i]);
    }
    putLine(window, HEADING_LINE, 0, page.heading);
    // The list ends above the help line at the foot of the terminal.
    const int rows = std::max(1, LINES - 1 - LIST_TOP);
    const std::size_t visible = static_cast<std::size_t>(rows);
    const std::size_t count = page.turns.size();
    const std::size_t lastTop = count > visible ? count - visible : 0;
    const std::size_t top = std::min(selected > visible / 2 ? selected - visible / 2 : 0, lastTop);
    for (std::size_t i = top; i < count && i < top + visible; ++i) {
        if (i == selected) {
            wattron(window, A_REVERSE);
        }
        putLine(window, LIST_TOP + static_cast<int>(i - top), 0, page.turns[i].line);
        wattroff(window, A_REVERSE);
    }
    putLine(window, LINES - 1, 0, page.help);
    showChanges();
}

}  // namespace

void showAnalysis(const AnalysisPage& page) {
    const int previous = getMode();
    setMode(ANALYSIS_MODE);
    std::size_t selected = page.turns.empty() ? 0 : std::min(page.costliest, page.turns.size() - 1);
    for (bool leaving = false; !leaving;) {
        drawPage(page, selected);
        switch (analysisActionFor(nextKey())) {
            case AnalysisAction::PREVIOUS_TURN:
                selected = selected > 0 ? selected - 1 : 0;
                break;
            case AnalysisAction::NEXT_TURN:
                selected = selected + 1 < page.turns.size() ? selected + 1 : selected;
                break;
            case AnalysisAction::FIRST_TURN:
                selected = 0;
                break;
            case AnalysisAction::LAST_TURN:
                selected = page.turns.empty() ? 0 : page.turns.size() - 1;
                break;
            case AnalysisAction::FOLLOW_RESIZE:
                break;
            case AnalysisAction::LEAVE:
                leaving = true;
                break;
        }
    }
    setMode(previous);
}

}  // namespace karvel::terminal
