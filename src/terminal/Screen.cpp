#include "terminal/Screen.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "EndOfInput.h"
#include "terminal/Keys.h"
#include "terminal/LineEditor.h"
#include "terminal/OneLine.h"
#include "terminal/RulesText.h"
#include "terminal/ScreenWindows.h"
#include "terminal/SquareStyles.h"
#include "terminal/WrappedText.h"

namespace karvel::terminal {

namespace {

constexpr int MIN_WIDTH = 56;
constexpr int PANEL_LINES = 40;
constexpr int STATUS_LINE_FROM_BOTTOM = 3;
// The play panel: the text area starts under the board, the menu area four lines lower.
constexpr int PLAY_TEXT_TOP = 8;
constexpr int PLAY_MENU_TOP = 12;
constexpr int PLAY_MENU_LINES = 10;
// The side panel stands right of the board, above the play text, on a terminal this wide.
constexpr int SIDE_PANEL_MIN_COLUMNS = 100;
constexpr int SIDE_PANEL_LEFT = 24;
constexpr int SIDE_PANEL_LINES = PLAY_TEXT_TOP - 1;
// A blocking read that fails this many times in a row means the input is gone, not interrupted.
constexpr int FAILED_READS_BEFORE_END = 8;
constexpr const char* TOO_SMALL = "Please make the terminal at least 60x24.";

// One step of what was written into a text window since it was last cleared, kept so that the
// window can be filled again when the terminal changes size.
struct Written {
    bool moves = false;  // a cursor move to (y, x) rather than text
    int y = 0;
    int x = 0;
    std::string text;
};

struct ScreenState {
    int mode = 0;
    ScreenWindows windows;
    PANEL* createPanel = nullptr;
    PANEL* playPanel = nullptr;
    PANEL* rulesPanel = nullptr;
    PANEL* errorPanel = nullptr;
    PANEL* analysisPanel = nullptr;
    WINDOW* keyWindow = nullptr;
    PANEL* keyPanel = nullptr;
    WINDOW* smallWindow = nullptr;
    PANEL* smallPanel = nullptr;
    bool tooSmall = false;
    std::string keyLine = terminal::keyLine();

    // What the windows hold, to draw them again at a new size.
    std::array<std::vector<Written>, 3> written;  // by mode: creation, play, rules
    std::optional<std::pair<std::string, BoardMarks>> board;
    std::vector<std::string> sidePanel;
    std::string errorMessage;
    IdleAction idle;
};

// Process-wide by design: one screen per process, released by the exit hook.
ScreenState& state() {
    static ScreenState screen;
    return screen;
}

// The panels by mode, in the order in which they are hidden.
std::array<PANEL*, 5> panelsByMode() {
    const ScreenState& s = state();
    return {s.createPanel, s.playPanel, s.rulesPanel, s.errorPanel, s.analysisPanel};
}

WINDOW* fullScreenWindow(int width) {
    return newwin(PANEL_LINES, width, 0, 0);
}

// Adds `text` at the cursor, going on to the next line before a word that would not fit on what
// is left of this one (a word wider than the window is cut as curses cuts it), so that no square
// name or word is split across lines on a narrow terminal. A word that ends at the right edge
// leaves curses on the next line already: the line break or blanks after it are not written
// again, which would leave an empty line or start the next one with blanks.
void addWrapped(WINDOW* window, const std::string& text) {
    const auto width = static_cast<std::size_t>(getmaxx(window));
    bool lineFilled = false;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\n') {
            if (!lineFilled) {
                waddch(window, static_cast<chtype>(text[at]));
            }
            lineFilled = lineFilled && text[at] == ' ';
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string word = text.substr(at, end - at);
        const auto column = static_cast<std::size_t>(getcurx(window));
        const std::size_t wide = cellCount(word);
        if (column > 0 && column + wide > width && wide <= width) {
            waddch(window, '\n');
        }
        waddstr(window, word.c_str());
        lineFilled = getcurx(window) == 0;
        at = end;
    }
}

// The side panel's lines into the play window, over what it showed before; nothing on a terminal
// narrower than the panel needs.
void drawSidePanel() {
    const ScreenState& s = state();
    WINDOW* window = s.windows.playWindow;
    if (COLS < SIDE_PANEL_MIN_COLUMNS) {
        return;
    }
    const auto width = static_cast<std::size_t>(COLS - SIDE_PANEL_LEFT);
    for (int line = 0; line < SIDE_PANEL_LINES; ++line) {
        const auto index = static_cast<std::size_t>(line);
        const std::string text = index < s.sidePanel.size() ? s.sidePanel[index] : "";
        wmove(window, line, SIDE_PANEL_LEFT);
        wclrtoeol(window);
        waddstr(window, oneLine(text, width).c_str());
    }
}

void closeScreenAtExit() {
    endCurses();
}

// The modes in which the key line stands under the panel: those of the menus.
bool showsKeyLine(int mode) {
    return mode == CREATION_MODE || mode == PLAY_MODE;
}

std::vector<Written>* writtenInto(int mode) {
    ScreenState& s = state();
    return mode >= CREATION_MODE && mode <= RULES_MODE ? &s.written[static_cast<std::size_t>(mode)]
                                                       : nullptr;
}

void drawErrorWindow() {
    WINDOW* window = state().windows.errorWindow;
    werase(window);
    waddstr(window, "There was an error:\n\n  ");
    waddstr(window, state().errorMessage.c_str());
    waddstr(window, "\n\nPress any key");
}

void destroyWindows() {
    ScreenState& s = state();
    for (PANEL* panel : {s.createPanel, s.playPanel, s.rulesPanel, s.errorPanel, s.analysisPanel,
                         s.keyPanel, s.smallPanel}) {
        if (panel != nullptr) {
            del_panel(panel);
        }
    }
    ScreenWindows& w = s.windows;
    // Derived windows go before the windows they are cut from.
    for (WINDOW* window :
         {w.createChoicesWindow, w.innerBoard, w.outerBoard, w.playText, w.choicesWindow,
          w.analysisInnerBoard, w.analysisOuterBoard, w.createWindow, w.playWindow, w.rulesWindow,
          w.errorWindow, w.analysisWindow, s.keyWindow, s.smallWindow}) {
        if (window != nullptr) {
            delwin(window);
        }
    }
}

// Makes every window and panel for the terminal's present size and fills them with what they
// held; the panels are stacked again by setMode.
void layOut() {
    ScreenState& s = state();
    destroyWindows();
    const int width = std::max(MIN_WIDTH, COLS);
    ScreenWindows& w = s.windows;

    w.createWindow = fullScreenWindow(width);
    s.createPanel = new_panel(w.createWindow);
    w.createChoicesWindow = derwin(w.createWindow, 8, width, 2, 0);

    w.playWindow = fullScreenWindow(width);
    s.playPanel = new_panel(w.playWindow);
    w.innerBoard = derwin(w.playWindow, 6, 17, 1, 2);
    w.outerBoard = derwin(w.playWindow, 7, 18, 0, 0);
    // Down to the foot of the panel: the result screen goes on over the menu area.
    w.playText = derwin(w.playWindow, PANEL_LINES - PLAY_TEXT_TOP, width, PLAY_TEXT_TOP, 0);
    // The menu area ends above the key line.
    const int menuLines =
        std::clamp(LINES - STATUS_LINE_FROM_BOTTOM - PLAY_MENU_TOP, 1, PLAY_MENU_LINES);
    w.choicesWindow = derwin(w.playWindow, menuLines, width, PLAY_MENU_TOP, 0);

    w.rulesWindow = fullScreenWindow(width);
    s.rulesPanel = new_panel(w.rulesWindow);
    // Laid out afresh for each width, so that no word is cut.
    const std::vector<std::string> rules =
        wrapText(separateSentences(RULES), static_cast<std::size_t>(width));
    for (std::size_t line = 0; line < rules.size(); ++line) {
        mvwaddstr(w.rulesWindow, static_cast<int>(line), 0, rules[line].c_str());
    }

    w.errorWindow = fullScreenWindow(width);
    s.errorPanel = new_panel(w.errorWindow);
    drawErrorWindow();

    // The analysis view draws itself afresh whenever it is shown or the size changes.
    w.analysisWindow = fullScreenWindow(width);
    s.analysisPanel = new_panel(w.analysisWindow);
    w.analysisInnerBoard = derwin(w.analysisWindow, 6, 17, 1, 2);
    w.analysisOuterBoard = derwin(w.analysisWindow, 7, 18, 0, 0);

    s.keyWindow = newwin(1, std::max(1, COLS), std::max(0, LINES - STATUS_LINE_FROM_BOTTOM), 0);
    mvwaddstr(s.keyWindow, 0, 0, oneLine(s.keyLine, static_cast<std::size_t>(COLS)).c_str());
    s.keyPanel = new_panel(s.keyWindow);

    s.smallWindow = newwin(std::max(1, LINES), std::max(1, COLS), 0, 0);
    mvwaddstr(s.smallWindow, 0, 0, oneLine(TOO_SMALL, static_cast<std::size_t>(COLS)).c_str());
    s.smallPanel = new_panel(s.smallWindow);

    // Changes in a derived window mark its parent, so that the panel stack shows them.
    for (WINDOW* derived : {w.createChoicesWindow, w.innerBoard, w.outerBoard, w.playText,
                            w.choicesWindow, w.analysisInnerBoard, w.analysisOuterBoard}) {
        syncok(derived, TRUE);
    }

    const std::array<WINDOW*, 3> textWindows{w.createWindow, w.playText, w.rulesWindow};
    for (std::size_t mode = 0; mode < textWindows.size(); ++mode) {
        for (const Written& step : s.written[mode]) {
            if (step.moves) {
                wmove(textWindows[mode], step.y, step.x);
            } else {
                addWrapped(textWindows[mode], step.text);
            }
        }
    }
    if (s.board) {
        drawBoardWindows(w.outerBoard, w.innerBoard, s.board->first, s.board->second);
    }
    drawSidePanel();
    s.tooSmall = COLS < MIN_COLUMNS || LINES < MIN_LINES;
}

}  // namespace

const ScreenWindows& screenWindows() {
    return state().windows;
}

void drawBoardWindows(WINDOW* outer, WINDOW* inner, const std::string& symbols,
                      const BoardMarks& marks) {
    mvwaddstr(outer, 0, 3, "1|2|3|4|5|6|7|8");
    const std::array<const char*, 4> rowLetters{"A", "B", "C", "D"};
    for (int row = 0; row < 4; ++row) {
        mvwaddstr(outer, row + 2, 0, rowLetters[row]);
    }
    for (int column = 0; column < 8; ++column) {
        for (int row = 1; row <= 4; ++row) {
            const std::size_t index = static_cast<std::size_t>(row - 1) * 8 + column;
            if (index < symbols.size()) {
                const SquareStyle style = squareStyle(symbols[index], marks[index]);
                wattr_set(inner, style.attributes, style.pair, nullptr);
                mvwaddnstr(inner, row, 2 * column + 1, &symbols[index], 1);
            }
        }
    }
    wattr_set(inner, A_NORMAL, 0, nullptr);
    box(inner, 0, 0);
}

void startCurses() {
    initscr();
    // Typed keys are never echoed by curses: the line editor shows what it keeps.
    noecho();
    keypad(stdscr, TRUE);
    setUpSquareStyles();
    std::atexit(closeScreenAtExit);
    layOut();
    setMode(CREATION_MODE);
}

void endCurses() {
    if (stdscr == nullptr || isendwin()) {
        return;
    }
    endwin();
}

void setMode(int mode) {
    ScreenState& s = state();
    s.mode = mode;
    if (mode >= CREATION_MODE && mode <= ANALYSIS_MODE) {
        const auto panels = panelsByMode();
        for (int other = CREATION_MODE; other <= ANALYSIS_MODE; ++other) {
            if (other != mode) {
                hide_panel(panels[other]);
            }
        }
        show_panel(panels[mode]);
    }
    if (showsKeyLine(mode)) {
        show_panel(s.keyPanel);
    } else {
        hide_panel(s.keyPanel);
    }
    if (s.tooSmall) {
        show_panel(s.smallPanel);
    } else {
        hide_panel(s.smallPanel);
    }
    update_panels();
    doupdate();
}

int getMode() {
    return state().mode;
}

void showCreate() {
    if (state().mode != CREATION_MODE) {
        setMode(CREATION_MODE);
    }
}

void showPlay() {
    if (state().mode != PLAY_MODE) {
        setMode(PLAY_MODE);
    }
}

WINDOW* getWindow() {
    const ScreenWindows& w = state().windows;
    switch (state().mode) {
        case CREATION_MODE:
            return w.createWindow;
        case PLAY_MODE:
            return w.playText;
        case RULES_MODE:
            return w.rulesWindow;
        default:
            return nullptr;
    }
}

void clearWindow() {
    if (WINDOW* window = getWindow()) {
        werase(window);
        writtenInto(state().mode)->clear();
    }
}

void write(const std::string& text) {
    if (WINDOW* window = getWindow()) {
        addWrapped(window, text);
        writtenInto(state().mode)->push_back(Written{false, 0, 0, text});
        showChanges();
    }
}

void writeLine(int line, const std::string& text) {
    if (WINDOW* window = getWindow()) {
        int y = 0;
        int x = 0;
        getyx(window, y, x);
        wmove(window, line, 0);
        wclrtoeol(window);
        addWrapped(window, text);
        wmove(window, y, x);
        // Kept as a move, the text and a move back; the blanks clear what stood there before.
        const int width = getmaxx(window);
        const std::string padded =
            text.size() < static_cast<std::size_t>(width)
                ? text + std::string(static_cast<std::size_t>(width) - text.size() - 1, ' ')
                : text;
        std::vector<Written>& written = *writtenInto(state().mode);
        written.push_back(Written{true, line, 0, ""});
        written.push_back(Written{false, 0, 0, padded});
        written.push_back(Written{true, y, x, ""});
        showChanges();
    }
}

void setCursor(int x, int y) {
    if (WINDOW* window = getWindow()) {
        wmove(window, y, x);
        writtenInto(state().mode)->push_back(Written{true, y, x, ""});
    }
}

int readKey(WINDOW* window) {
    const IdleAction& idle = state().idle;
    for (int failures = 0; failures < FAILED_READS_BEFORE_END;) {
        if (!idle.run) {
            const int key = wgetch(window);
            if (key != ERR) {
                return key;
            }
            ++failures;
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        wtimeout(window, static_cast<int>(idle.every.count()));
        const int key = wgetch(window);
        wtimeout(window, -1);
        if (key != ERR) {
            return key;
        }
        if (std::chrono::steady_clock::now() - start < idle.every / 2) {
            // Answered at once without a key: the input is gone, not the time up.
            ++failures;
            continue;
        }
        failures = 0;
        if (!idle.run()) {
            return KEY_CODE_WITHDRAWN;
        }
    }
    throw EndOfInput();
}

void showKeyLine(const std::string& line) {
    ScreenState& s = state();
    if (line == s.keyLine) {
        return;
    }
    s.keyLine = line;
    werase(s.keyWindow);
    mvwaddstr(s.keyWindow, 0, 0, oneLine(line, static_cast<std::size_t>(COLS)).c_str());
    showChanges();
}

IdleAction setIdleAction(IdleAction action) {
    return std::exchange(state().idle, std::move(action));
}

std::optional<int> keyWithin(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        wtimeout(stdscr, static_cast<int>(left.count()));
        const int key = wgetch(stdscr);
        wtimeout(stdscr, -1);
        if (key == KEY_CODE_RESIZE) {
            followResize();
        } else if (key != ERR) {
            return key;
        } else if (std::chrono::steady_clock::now() < end) {
            // The input has ended (or a signal came): the rest of the wait is a plain sleep.
            std::this_thread::sleep_until(end);
        }
    }
}

bool terminalTooSmall() {
    return state().tooSmall;
}

void showChanges() {
    update_panels();
    doupdate();
}

void waitUntilLargeEnough() {
    ScreenState& s = state();
    while (s.tooSmall) {
        if (readKey(stdscr) == KEY_CODE_RESIZE) {
            clearok(curscr, TRUE);
            layOut();
            setMode(s.mode);
        }
    }
}

void followResize() {
    clearok(curscr, TRUE);
    layOut();
    setMode(state().mode);
    waitUntilLargeEnough();
}

int nextKey() {
    waitUntilLargeEnough();
    const int key = readKey(stdscr);
    if (key == KEY_CODE_RESIZE) {
        followResize();
    }
    return key;
}

void discardTypeAhead() {
    flushinp();
}

std::optional<std::string> read(const LineEditor::Start& start) {
    int top = 0;
    int left = 0;
    getyx(getWindow() != nullptr ? getWindow() : stdscr, top, left);
    LineEditor editor(start);
    for (;;) {
        // Fetched afresh each time: a change of size makes the windows anew.
        WINDOW* window = getWindow() != nullptr ? getWindow() : stdscr;
        // A line longer than the window scrolls sideways, keeping the cursor in view.
        const auto visible = static_cast<std::size_t>(std::max(1, getmaxx(window) - left - 1));
        const std::size_t offset = editor.cursor() > visible ? editor.cursor() - visible : 0;
        mvwaddstr(window, top, left, editor.text().substr(offset, visible).c_str());
        wclrtoeol(window);
        wmove(window, top, left + static_cast<int>(editor.cursor() - offset));
        update_panels();
        // Nothing more to copy from the window: this only puts the terminal's cursor on the line.
        untouchwin(window);
        wnoutrefresh(window);
        doupdate();
        switch (editor.press(nextKey())) {
            case LineEditor::State::DONE:
                return editor.text();
            case LineEditor::State::LEFT:
                return std::nullopt;
            case LineEditor::State::EDITING:
                break;
        }
    }
}

int waitPress() {
    for (;;) {
        const int key = nextKey();
        if (key != KEY_CODE_RESIZE) {
            return key;
        }
    }
}

void idle(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        wtimeout(stdscr, static_cast<int>(left.count()));
        const int key = wgetch(stdscr);
        wtimeout(stdscr, -1);
        if (key == KEY_CODE_RESIZE) {
            followResize();
        } else if (key == ERR && std::chrono::steady_clock::now() < end) {
            // The input has ended (or a signal came): the rest of the wait is a plain sleep.
            std::this_thread::sleep_until(end);
        }
        // Any other key is dropped: nothing typed while the program waits acts later.
    }
}

void showError(const std::string& message) {
    const int previous = state().mode;
    discardTypeAhead();
    state().errorMessage = message;
    drawErrorWindow();
    setMode(ERROR_MODE);
    waitPress();
    setMode(previous);
}

void showRules() {
    const int previous = state().mode;
    setMode(RULES_MODE);
    waitPress();
    setMode(previous);
}

void drawBoard(const std::string& symbols, const BoardMarks& marks) {
    state().board.emplace(symbols, marks);
    drawBoardWindows(state().windows.outerBoard, state().windows.innerBoard, symbols, marks);
    showChanges();
}

void showSidePanel(const std::vector<std::string>& lines) {
    state().sidePanel = lines;
    drawSidePanel();
    showChanges();
}

void repaintScreen() {
    clearok(curscr, TRUE);
    update_panels();
    doupdate();
}

}  // namespace karvel::terminal
