#pragma once

#include <string>

namespace karvel::terminal {

// Key codes the terminal acts on, as curses delivers them with keypad translation on.
inline constexpr int KEY_CODE_ENTER = 10;
inline constexpr int KEY_CODE_RETURN = 13;
inline constexpr int KEY_CODE_ESC = 27;
inline constexpr int KEY_CODE_RULES = 'r';
inline constexpr int KEY_CODE_HINT = 'h';
inline constexpr int KEY_CODE_ANALYSIS = 'a';
inline constexpr int KEY_CODE_DEL = 127;
inline constexpr int KEY_CODE_DOWN = 258;
inline constexpr int KEY_CODE_UP = 259;
inline constexpr int KEY_CODE_LEFT = 260;
inline constexpr int KEY_CODE_RIGHT = 261;
inline constexpr int KEY_CODE_HOME = 262;
inline constexpr int KEY_CODE_BACKSPACE = 263;
inline constexpr int KEY_CODE_DELETE = 330;
inline constexpr int KEY_CODE_KEYPAD_ENTER = 343;
inline constexpr int KEY_CODE_END = 360;
// The terminal changed size.
inline constexpr int KEY_CODE_RESIZE = 410;
// Not a key: the question waiting for one no longer stands (the screen's idle action said so).
inline constexpr int KEY_CODE_WITHDRAWN = -2;

// What a key does in a menu. HINT, ANALYSIS and BACK act only in the questions that offer them.
enum class MenuAction {
    NEXT,
    PREVIOUS,
    CHOOSE,
    LEAVE,
    SHOW_RULES,
    HINT,
    ANALYSIS,
    BACK,
    FOLLOW_RESIZE,
    WITHDRAW,
    IGNORE
};

// Looks the key up in the menu's key table; unlisted keys are ignored.
MenuAction menuActionFor(int key);

// The keys a screen offers beyond those of every menu.
struct KeyOffer {
    bool hint = false;
    bool analysis = false;
    bool back = false;
};

// The key line, named from the same table that handles the keys: "(r) Rules | (esc) Quit", then
// the offered keys, such as " | (h) Hint".
std::string keyLine(const KeyOffer& offer = {});

// What a key does in the analysis view: Left and Right step through the turns, Home and End jump
// to the first and the last, Space switches between the position a turn faced and the one after
// it, a change of size redraws, any other key leaves.
enum class AnalysisAction {
    PREVIOUS_TURN,
    NEXT_TURN,
    FIRST_TURN,
    LAST_TURN,
    SWITCH_BOARD,
    FOLLOW_RESIZE,
    LEAVE
};

AnalysisAction analysisActionFor(int key);

}  // namespace karvel::terminal
