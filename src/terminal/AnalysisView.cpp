// The analysis view: the board of the selected entry with its caption, value and the chart of
// the game's value beside it, each side's losses under them, and the list of the opening and the
// turns, which scrolls to keep the selected entry in view.
#include <algorithm>

#include "terminal/Keys.h"
#include "terminal/ListScroll.h"
#include "terminal/OneLine.h"
#include "terminal/Screen.h"
#include "terminal/ScreenWindows.h"
#include "terminal/SquareStyles.h"
#include "terminal/WrappedText.h"

namespace karvel::terminal {

namespace {

constexpr int BESIDE_BOARD = 21;  // the column right of the board
constexpr int VALUE_LINE = 1;
constexpr int CHART_TOP = 2;
constexpr int LOSSES_LINE = 8;  // under the board and the chart's marker
constexpr int HEADING_LINE = LOSSES_LINE + 1;
constexpr int LIST_TOP = HEADING_LINE + 1;
constexpr const char* MARKER = "▲";

// `text` at the given place, cut at the right edge; a line with spaces is cut before a word
// rather than through it.
void putLine(WINDOW* window, int line, int left, const std::string& text) {
    if (line >= LINES || left >= COLS) {
        return;
    }
    const auto room = static_cast<std::size_t>(COLS - left);
    // Characters, not bytes: the chart and the help line hold UTF-8. Too long, the line is the
    // first of the text laid out for the room left.
    const std::string shown = cellCount(text) > room ? wrapText(text, room).front() : text;
    mvwaddstr(window, line, left, oneLine(shown, room).c_str());
}

// The caption, then each mark of the legend as a swatch of its style before its word.
void drawCaption(WINDOW* window, const AnalysisBoard& board) {
    putLine(window, 0, BESIDE_BOARD, board.caption);
    for (const auto& [mark, word] : board.legend) {
        if (getcurx(window) + 2 + static_cast<int>(word.size()) >= COLS) {
            break;
        }
        const SquareStyle style = squareStyle(' ', mark);
        waddch(window, ' ');
        wattr_set(window, style.attributes, style.pair, nullptr);
        waddch(window, ' ');
        wattr_set(window, A_NORMAL, 0, nullptr);
        waddstr(window, (" " + word).c_str());
    }
}

void drawBesideBoard(const AnalysisPage& page, const AnalysisBoard& board, std::size_t selected) {
    WINDOW* window = screenWindows().analysisWindow;
    drawCaption(window, board);
    putLine(window, VALUE_LINE, BESIDE_BOARD, board.value);
    for (std::size_t row = 0; row < page.chart.size(); ++row) {
        putLine(window, CHART_TOP + static_cast<int>(row), BESIDE_BOARD, page.chart[row]);
    }
    const std::size_t markerColumn = page.chartFirstColumn + selected;
    putLine(window, CHART_TOP + static_cast<int>(page.chart.size()), BESIDE_BOARD,
            std::string(markerColumn, ' ') + MARKER);
}

void drawList(const AnalysisPage& page, std::size_t selected) {
    WINDOW* window = screenWindows().analysisWindow;
    // The list ends above the help line at the foot of the terminal.
    const auto visible = static_cast<std::size_t>(std::max(1, LINES - 1 - LIST_TOP));
    const std::size_t count = page.entries.size();
    const std::size_t top = firstListed(selected, count, visible);
    for (std::size_t i = top; i < count && i < top + visible; ++i) {
        if (i == selected) {
            wattron(window, A_REVERSE);
        }
        putLine(window, LIST_TOP + static_cast<int>(i - top), 0, page.entries[i].line);
        wattroff(window, A_REVERSE);
    }
}

void drawPage(const AnalysisPage& page, std::size_t selected, bool after) {
    const ScreenWindows& w = screenWindows();
    werase(w.analysisWindow);
    const AnalysisEntry& entry = page.entries[selected];
    const AnalysisBoard& board = after && entry.after ? *entry.after : entry.faced;
    drawBoardWindows(w.analysisOuterBoard, w.analysisInnerBoard, board.board, board.marks);
    drawBesideBoard(page, board, selected);
    putLine(w.analysisWindow, LOSSES_LINE, 0, page.losses);
    putLine(w.analysisWindow, HEADING_LINE, 0, page.heading);
    drawList(page, selected);
    putLine(w.analysisWindow, LINES - 1, 0, page.help);
    showChanges();
}

}  // namespace

void showAnalysis(const AnalysisPage& page) {
    if (page.entries.empty()) {
        return;
    }
    const int previous = getMode();
    setMode(ANALYSIS_MODE);
    const std::size_t last = page.entries.size() - 1;
    std::size_t selected = std::min(page.costliest, last);
    bool after = false;
    for (bool leaving = false; !leaving;) {
        drawPage(page, selected, after);
        switch (analysisActionFor(nextKey())) {
            case AnalysisAction::PREVIOUS_TURN:
                selected = selected > 0 ? selected - 1 : 0;
                break;
            case AnalysisAction::NEXT_TURN:
                selected = std::min(selected + 1, last);
                break;
            case AnalysisAction::FIRST_TURN:
                selected = 0;
                break;
            case AnalysisAction::LAST_TURN:
                selected = last;
                break;
            case AnalysisAction::SWITCH_BOARD:
                after = !after;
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
