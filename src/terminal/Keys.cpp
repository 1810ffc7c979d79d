#include "terminal/Keys.h"

#include <array>
#include <utility>

namespace karvel::terminal {

namespace {

constexpr std::array<std::pair<int, MenuAction>, 9> MENU_KEYS{{
    {KEY_CODE_DOWN, MenuAction::NEXT},
    {KEY_CODE_UP, MenuAction::PREVIOUS},
    {KEY_CODE_ENTER, MenuAction::CHOOSE},
    {KEY_CODE_ESC, MenuAction::LEAVE},
    {KEY_CODE_RULES, MenuAction::SHOW_RULES},
    {KEY_CODE_HINT, MenuAction::HINT},
    {KEY_CODE_ANALYSIS, MenuAction::ANALYSIS},
    {KEY_CODE_RESIZE, MenuAction::FOLLOW_RESIZE},
    {KEY_CODE_WITHDRAWN, MenuAction::WITHDRAW},
}};

constexpr std::array<std::pair<int, AnalysisAction>, 3> ANALYSIS_KEYS{{
    {KEY_CODE_LEFT, AnalysisAction::PREVIOUS_TURN},
    {KEY_CODE_RIGHT, AnalysisAction::NEXT_TURN},
    {KEY_CODE_RESIZE, AnalysisAction::FOLLOW_RESIZE},
}};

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
    return actionFor(MENU_KEYS, key, MenuAction::IGNORE);
}

AnalysisAction analysisActionFor(int key) {
    return actionFor(ANALYSIS_KEYS, key, AnalysisAction::LEAVE);
}

}  // namespace karvel::terminal
