#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/BoardMarks.h"
#include "terminal/Keys.h"
#include "terminal/Screen.h"

// A stand-in for the curses screen layer and menus, linked into the display's tests instead of
// the real ones: it keeps the text of each panel and answers questions from a script.
namespace karvel::terminal::scripted {

struct Screen {
    int mode = 0;
    std::string createText;
    std::string playText;
    std::string errorShown;
    std::string boardDrawn;
    BoardMarks marksDrawn{};
    std::vector<std::string> sidePanel;
    int repaints = 0;
    int keysWaited = 0;

    std::deque<std::string> menuAnswers;                // for every fixed menu
    std::deque<int> positionAnswers;                    // for position menus, as choice indices
    std::deque<std::optional<std::string>> typedLines;  // for read(); none is Esc

    std::vector<std::vector<std::string>> menusShown;  // the labels of each menu, in order
    std::vector<std::string> textAtMenus;         // the current window's text as each menu showed
    std::vector<std::string> notesAtMenus;        // the note under each creation-panel menu
    std::vector<std::string> highlightedAtMenus;  // the first highlighted item of each of them
    // What the display did, a letter each: "d" dropped the type-ahead, "w" wrote, "m" asked with
    // a menu, "l" read a typed line, "k" waited for a key.
    std::string events;
    // A position menu moves its highlight over every item, from the first, before it answers;
    // the board's marks as each item was highlighted, for every position menu in turn.
    std::vector<std::vector<BoardMarks>> marksAtHighlights;
    // Every menu presses the keys its question offers ("h", "a") before it answers, when set;
    // the notes each gave, as "h: " or "a: " and the note, for every menu in turn.
    bool pressesOfferedKeys = false;
    std::vector<std::vector<std::string>> offeredAtMenus;
    BoardMarks marksAfterOffered{};  // the board's marks once the last offered key was pressed
    std::vector<AnalysisPage> analysesShown;
    std::string keyLine = terminal::keyLine();  // the key line shown now
    std::vector<std::string> keyLinesAtMenus;   // the key line as each menu showed
    std::vector<std::string> keyLinesAtKeys;    // the key line as each key was waited for
    // For each position menu: the square highlighted first (-1: the first item) and whether it
    // lets the player go back.
    std::vector<std::pair<int, bool>> positionMenuStarts;
    std::vector<LineEditor::Start> lineStarts;  // how each typed line started
    std::deque<int> keysPressed;  // answers waitPress in turn; a blank once they are used up
    // Keys typed during timed waits, in turn; the time is up once they run out.
    std::deque<int> keysWithin;
    IdleAction idle;
    // How many idle periods a play-panel menu waits before it takes its answer.
    int idlePeriodsAtMenus = 0;
};

// Reset before every test.
Screen& screen();

}  // namespace karvel::terminal::scripted
