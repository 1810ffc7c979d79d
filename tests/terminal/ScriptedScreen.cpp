/*
 * Implements the terminal screen and menu functions over one shared scripted::Screen record, so
 * the display's tests run without a terminal. Writes go into the text of the current panel, and
 * boards, marks, key lines and side panels are stored as last drawn. Each question logs what it
 * showed, then takes its answer from a queue on the record. Most calls also append an event letter
 * to `events`, so tests can check their order. Menus and typed lines must be queued before the
 * display asks, or takeNext throws std::logic_error naming the missing answer; keys fall back to
 * defaults instead.
 */
#include "ScriptedScreen.h"

#include <stdexcept>
#include <utility>

#include "terminal/ChoiceLabels.h"
#include "terminal/Menus.h"
#include "terminal/Screen.h"

namespace karvel::terminal {

namespace scripted {

// A function-local static built on first use and shared by every function here. Tests reset it by
// assigning a fresh Screen, not by building a new one.
Screen& screen() {
    static Screen instance;
    return instance;
}

}  // namespace scripted

namespace {

// Only the creation and play modes have a text buffer. In any other mode this returns null, and
// writes and clears to the panel are dropped.
std::string* currentText() {
    auto& s = scripted::screen();
    switch (s.mode) {
        case CREATION_MODE:
            return &s.createText;
        case PLAY_MODE:
            return &s.playText;
        default:
            return nullptr;
    }
}

// The notes of the offered keys the test presses, "h" first, then "a".
std::vector<std::string> pressOffered(const OfferedKeys& offered) {
    std::vector<std::string> notes;
    const auto& s = scripted::screen();
    // The callbacks run only when the question offers them and the test has set
    // pressesOfferedKeys. Hints are pressed before analysis.
    if (offered.hint && s.pressesOfferedKeys) {
        notes.push_back("h: " + offered.hint());
    }
    if (offered.analysis && s.pressesOfferedKeys) {
        notes.push_back("a: " + offered.analysis());
    }
    // Recorded even when nothing was pressed, after the callbacks had their chance to redraw the
    // board. Tests can then see a hint's mark before the answer clears it.
    scripted::screen().marksAfterOffered = s.marksDrawn;
    return notes;
}

// Copies the front before popping it. An empty script throws rather than returning a default, so a
// test that forgot an answer fails with the question's name.
template <typename T>
T takeNext(std::deque<T>& script, const char* what) {
    if (script.empty()) {
        throw std::logic_error(std::string("the test gave no answer for ") + what);
    }
    T next = script.front();
    script.pop_front();
    return next;
}

}  // namespace

void startCurses() {}
void endCurses() {}
// Only records the mode; showCreate and showPlay switch panels through it, and currentText reads
// it.
void setMode(int mode) {
    scripted::screen().mode = mode;
}
int getMode() {
    return scripted::screen().mode;
}
void showCreate() {
    setMode(CREATION_MODE);
}
void showPlay() {
    setMode(PLAY_MODE);
}
void clearWindow() {
    if (std::string* text = currentText()) {
        text->clear();
    }
}
// The 'w' event is logged even when no panel is current and the text is dropped.
void write(const std::string& text) {
    scripted::screen().events += 'w';
    if (std::string* current = currentText()) {
        *current += text;
    }
}
void setCursor(int /*x*/, int /*y*/) {}
// Lines are counted by '\n', and missing lines are padded with empty ones. For example, on "a\n",
// writeLine(2, "x") finds the first newline, appends one more to make "a\n\n", then writes "x\n"
// to give "a\n\nx\n". Replacing an existing line keeps its newline.
void writeLine(int line, const std::string& text) {
    if (std::string* current = currentText()) {
        std::size_t start = 0;
        for (int i = 0; i < line; ++i) {
            const std::size_t end = current->find('\n', start);
            if (end == std::string::npos) {
                current->append(1, '\n');
                start = current->size();
            } else {
                start = end + 1;
            }
        }
        const std::size_t end = current->find('\n', start);
        current->replace(start, end == std::string::npos ? std::string::npos : end - start, text);
        if (end == std::string::npos) {
            current->append(1, '\n');
        }
    }
}
// Returns the previous action, so a caller can put it back when its question ends.
IdleAction setIdleAction(IdleAction action) {
    return std::exchange(scripted::screen().idle, std::move(action));
}
// The wait is ignored. An empty queue means the time ran out with no key.
std::optional<int> keyWithin(std::chrono::milliseconds /*wait*/) {
    scripted::screen().events += 'k';
    auto& keys = scripted::screen().keysWithin;
    if (keys.empty()) {
        return std::nullopt;
    }
    const int key = keys.front();
    keys.pop_front();
    return key;
}
// Each start is kept so tests can check the prefilled text and cursor. A nullopt in typedLines
// reads as Esc.
std::optional<std::string> read(const LineEditor::Start& start) {
    scripted::screen().events += 'l';
    scripted::screen().lineStarts.push_back(start);
    return takeNext(scripted::screen().typedLines, "a typed line");
}
void discardTypeAhead() {
    scripted::screen().events += 'd';
}
// Once the scripted keys are used up this answers a blank, so result screens end without a
// scripted key. The key line is recorded at every wait.
int waitPress() {
    auto& s = scripted::screen();
    s.events += 'k';
    ++s.keysWaited;
    s.keyLinesAtKeys.push_back(s.keyLine);
    if (s.keysPressed.empty()) {
        return ' ';
    }
    return takeNext(s.keysPressed, "a key");
}
void showKeyLine(const std::string& line) {
    scripted::screen().keyLine = line;
}
void showError(const std::string& message) {
    scripted::screen().errorShown = message;
}
void showRules() {}
// Keeps only the latest board and marks; earlier draws are overwritten.
void drawBoard(const std::string& symbols, const BoardMarks& marks) {
    scripted::screen().boardDrawn = symbols;
    scripted::screen().marksDrawn = marks;
}
void showSidePanel(const std::vector<std::string>& lines) {
    scripted::screen().sidePanel = lines;
}
void showAnalysis(const AnalysisPage& page) {
    scripted::screen().analysesShown.push_back(page);
}
void repaintScreen() {
    ++scripted::screen().repaints;
}

// labels.at throws std::out_of_range for a bad highlight index. The offered keys are pressed after
// everything else is recorded and before the answer is taken, and the answer is a label string.
std::string showCreateChoices(const std::vector<std::string>& labels, const std::string& note,
                              std::size_t highlighted, const OfferedKeys& offered) {
    scripted::screen().events += 'm';
    scripted::screen().highlightedAtMenus.push_back(labels.at(highlighted));
    scripted::screen().menusShown.push_back(labels);
    scripted::screen().notesAtMenus.push_back(note);
    scripted::screen().textAtMenus.push_back(*currentText());
    scripted::screen().keyLinesAtMenus.push_back(scripted::screen().keyLine);
    scripted::screen().offeredAtMenus.push_back(pressOffered(offered));
    return takeNext(scripted::screen().menuAnswers, "a menu");
}
// Each idle period runs the display's idle action once, if one is set. Its first false return ends
// the question as WITHDRAWN, without using a scripted answer.
std::string showPlayChoices(const std::vector<std::string>& labels) {
    auto& s = scripted::screen();
    s.events += 'm';
    s.menusShown.push_back(labels);
    s.textAtMenus.push_back(*currentText());
    // The question waits as many idle periods as the test says, unless withdrawn meanwhile.
    for (int i = 0; i < s.idlePeriodsAtMenus; ++i) {
        if (s.idle.run && !s.idle.run()) {
            return WITHDRAWN;
        }
    }
    return takeNext(s.menuAnswers, "a menu");
}
// The highlight walks every label from the first, calling onHighlight with that label's choice
// index and recording the board marks after each call. Only the hint key is offered here, and the
// answer is a choice index, not a label.
int showPositionChoices(const std::vector<int>& indices, bool canPass,
                        const HighlightCallback& onHighlight, const NoteAction& onHint,
                        int highlighted, bool canGoBack) {
    scripted::screen().events += 'm';
    auto& s = scripted::screen();
    s.positionMenuStarts.push_back({highlighted, canGoBack});
    s.menusShown.push_back(positionMenuLabels(indices, canPass));
    s.keyLinesAtMenus.push_back(s.keyLine);
    s.marksAtHighlights.emplace_back();
    for (const std::string& label : s.menusShown.back()) {
        if (onHighlight) {
            onHighlight(getChoiceIndex(label));
        }
        s.marksAtHighlights.back().push_back(s.marksDrawn);
    }
    s.offeredAtMenus.push_back(pressOffered({onHint, {}, canGoBack}));
    return takeNext(scripted::screen().positionAnswers, "a position menu");
}

}  // namespace karvel::terminal
