/*
 * Turns key codes into menu and analysis actions, and builds the menu's key line from the same
 * table that handles the keys, so a named key is always one that acts. menuActionFor and keyLine
 * both walk MENU_KEYS in order: the first finds a code's action, the second joins the names that
 * the KeyOffer allows. Analysis keys go through the generic table search instead.
 */
#include "terminal/Keys.h"

#include <array>
#include <utility>

namespace karvel::terminal {

namespace {

// A menu key, and its name on the key line when it has one; named keys in the line's order.
struct MenuKey {
    int code;
    MenuAction action;
    // Null for keys that act but are not named; keyLine skips these.
    const char* name;
};

// Terminals send Backspace as the keypad code, as DEL or as Ctrl-H: all three go back.
constexpr std::array<MenuKey, 13> MENU_KEYS{{
    {KEY_CODE_RULES, MenuAction::SHOW_RULES, "(r) Rules"},
    {KEY_CODE_ESC, MenuAction::LEAVE, "(esc) Quit"},
    {KEY_CODE_HINT, MenuAction::HINT, "(h) Hint"},
    {KEY_CODE_ANALYSIS, MenuAction::ANALYSIS, "(a) Analysis"},
    {KEY_CODE_BACKSPACE, MenuAction::BACK, "(bksp) Back"},
    {KEY_CODE_DEL, MenuAction::BACK, nullptr},
    {'H' & 0x1F, MenuAction::BACK, nullptr},
    {KEY_CODE_LEFT, MenuAction::BACK, nullptr},
    {KEY_CODE_DOWN, MenuAction::NEXT, nullptr},
    {KEY_CODE_UP, MenuAction::PREVIOUS, nullptr},
    {KEY_CODE_ENTER, MenuAction::CHOOSE, nullptr},
    {KEY_CODE_RESIZE, MenuAction::FOLLOW_RESIZE, nullptr},
    {KEY_CODE_WITHDRAWN, MenuAction::WITHDRAW, nullptr},
}};

// Only HINT, ANALYSIS and BACK depend on the offer, so Rules and Quit are named on every key line.
bool offered(MenuAction action, const KeyOffer& offer) {
    switch (action) {
        case MenuAction::HINT:
            return offer.hint;
        case MenuAction::ANALYSIS:
            return offer.analysis;
        case MenuAction::BACK:
            return offer.back;
        default:
            return true;
    }
}

constexpr std::array<std::pair<int, AnalysisAction>, 6> ANALYSIS_KEYS{{
    {KEY_CODE_LEFT, AnalysisAction::PREVIOUS_TURN},
    {KEY_CODE_RIGHT, AnalysisAction::NEXT_TURN},
    {KEY_CODE_HOME, AnalysisAction::FIRST_TURN},
    {KEY_CODE_END, AnalysisAction::LAST_TURN},
    {' ', AnalysisAction::SWITCH_BOARD},
    {KEY_CODE_RESIZE, AnalysisAction::FOLLOW_RESIZE},
}};

// Linear search in which the first entry with the code wins; `unlisted` is returned when no entry
// has it.
template <typename Action, std::size_t Size>
Action actionFor(const std::array<std::pair<int, Action>, Size>& table, int key, Action unlisted) {
    for (const auto& [code, action] : table) {
        if (code == key) {
            return action;
        }
    }
    return unlisted;
}

}  // namespace

MenuAction menuActionFor(int key) {
    for (const MenuKey& entry : MENU_KEYS) {
        if (entry.code == key) {
            return entry.action;
        }
    }
    return MenuAction::IGNORE;
}

std::string keyLine(const KeyOffer& offer) {
    std::string line;
    for (const MenuKey& entry : MENU_KEYS) {
        if (entry.name != nullptr && offered(entry.action, offer)) {
            // The separator goes only between names: with only the hint offered the line is "(r)
            // Rules | (esc) Quit | (h) Hint".
            line += (line.empty() ? "" : " | ") + std::string(entry.name);
        }
    }
    return line;
}

AnalysisAction analysisActionFor(int key) {
    return actionFor(ANALYSIS_KEYS, key, AnalysisAction::LEAVE);
}

}  // namespace karvel::terminal
