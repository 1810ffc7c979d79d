// The menu routine of Menus.h on the curses menu library, and the position menu of the play panel.
#include "terminal/Menus.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "terminal/ChoiceLabels.h"
#include "terminal/Keys.h"
#include "terminal/OneLine.h"
#include "terminal/Screen.h"
#include "terminal/ScreenWindows.h"

namespace karvel::terminal {

static_assert(KEY_CODE_DOWN == KEY_DOWN && KEY_CODE_UP == KEY_UP && KEY_CODE_LEFT == KEY_LEFT &&
              KEY_CODE_RIGHT == KEY_RIGHT && KEY_CODE_HOME == KEY_HOME &&
              KEY_CODE_BACKSPACE == KEY_BACKSPACE && KEY_CODE_DELETE == KEY_DC &&
              KEY_CODE_KEYPAD_ENTER == KEY_ENTER && KEY_CODE_END == KEY_END &&
              KEY_CODE_RESIZE == KEY_RESIZE);

namespace {

// Owns the curses items and menu of one question; frees the menu before its items, as the menu
// library requires, also when the question is left by an exception.
class ChoiceMenu {
public:
    explicit ChoiceMenu(const std::vector<std::string>& labels) {
        for (const std::string& label : labels) {
            items_.push_back(new_item(label.c_str(), ""));
        }
        items_.push_back(nullptr);
        menu_ = new_menu(items_.data());
    }
    ~ChoiceMenu() {
        unpost_menu(menu_);
        free_menu(menu_);
        for (ITEM* item : items_) {
            if (item != nullptr) {
                free_item(item);
            }
        }
    }
    ChoiceMenu(const ChoiceMenu&) = delete;
    ChoiceMenu& operator=(const ChoiceMenu&) = delete;

    MENU* menu() const { return menu_; }

    // Makes the item at `index` the current one, if there is one.
    void highlight(std::size_t index) {
        if (index + 1 < items_.size()) {
            set_current_item(menu_, items_[index]);
        }
    }

    // The highlighted item's place in the list, or -1 without items.
    int currentIndex() const {
        const ITEM* item = current_item(menu_);
        return item != nullptr ? item_index(item) : -1;
    }

    std::string currentLabel() const {
        const ITEM* item = current_item(menu_);
        return item != nullptr ? item_name(item) : "";
    }

private:
    std::vector<ITEM*> items_;
    MENU* menu_ = nullptr;
};

// The note's line in the sub-window: under the items with a blank line between where there is
// room, else the sub-window's last line, which a long list then leaves to it. None without room.
std::optional<int> noteLine(WINDOW* sub, std::size_t items, const std::string& note) {
    const int lines = getmaxy(sub);
    if (note.empty() || lines < 2) {
        return std::nullopt;
    }
    return std::min(static_cast<int>(items) + 1, lines - 1);
}

// The note goes into the sub-window, which the menu erases when it is taken down.
void writeNote(WINDOW* sub, std::size_t items, const std::string& note) {
    if (const std::optional<int> line = noteLine(sub, items, note)) {
        mvwaddstr(sub, *line, 0, oneLine(note, static_cast<std::size_t>(getmaxx(sub))).c_str());
    }
}

// Told the list place of the highlighted item; never for a menu without items.
using ItemCallback = std::function<void(int item)>;

// Where a menu is shown: the window it belongs to and the sub-window its items are drawn in.
using MenuPlace = std::pair<WINDOW*, WINDOW*>;
using FindPlace = std::function<MenuPlace()>;

std::string showChoices(const std::vector<std::string>& labels, const FindPlace& place,
                        std::string note = "", const ItemCallback& onHighlight = {},
                        std::size_t highlighted = 0, const OfferedKeys& offered = {}) {
    ChoiceMenu choices(labels);
    choices.highlight(highlighted);
    // Put up on the windows of the moment: a change of the terminal's size makes them anew.
    const auto putUp = [&choices, &place, &labels, &note] {
        const auto [window, sub] = place();
        set_menu_win(choices.menu(), window);
        set_menu_sub(choices.menu(), sub);
        // As many lines as the sub-window has: a longer list scrolls. Setting the format makes
        // the first item current, so the highlight is put back after it.
        const int current = choices.currentIndex();
        const std::optional<int> line = noteLine(sub, labels.size(), note);
        const int rows = line ? std::min(getmaxy(sub), *line) : getmaxy(sub);
        set_menu_format(choices.menu(), std::max(1, rows), 1);
        if (current >= 0) {
            choices.highlight(static_cast<std::size_t>(current));
        }
        post_menu(choices.menu());
        writeNote(sub, labels.size(), note);
        showChanges();
    };
    const auto takeDown = [&choices] { unpost_menu(choices.menu()); };
    const auto runOffered = [&takeDown, &putUp, &note](const NoteAction& action) {
        if (action) {
            // Taken down meanwhile, since the action may show a view of its own.
            takeDown();
            note = action();
            putUp();
        }
    };
    putUp();
    int reported = -1;
    const auto reportHighlight = [&choices, &reported, &onHighlight] {
        const int current = choices.currentIndex();
        if (onHighlight && current >= 0 && current != reported) {
            onHighlight(current);
        }
        reported = current;
    };
    reportHighlight();

    std::string result;
    for (bool answered = false; !answered;) {
        // A terminal too small from the start is waited out like one made too small.
        const int key = terminalTooSmall() ? KEY_CODE_RESIZE : readKey(stdscr);
        switch (menuActionFor(key)) {
            case MenuAction::NEXT:
                menu_driver(choices.menu(), REQ_DOWN_ITEM);
                reportHighlight();
                break;
            case MenuAction::PREVIOUS:
                menu_driver(choices.menu(), REQ_UP_ITEM);
                reportHighlight();
                break;
            case MenuAction::CHOOSE:
                result = choices.currentLabel();
                answered = true;
                break;
            case MenuAction::LEAVE:
                result = EXIT;
                answered = true;
                break;
            case MenuAction::SHOW_RULES:
                // Taken down meanwhile, since the terminal may change size under the rules.
                takeDown();
                showRules();
                putUp();
                break;
            case MenuAction::HINT:
                runOffered(offered.hint);
                break;
            case MenuAction::ANALYSIS:
                runOffered(offered.analysis);
                break;
            case MenuAction::BACK:
                if (offered.back) {
                    result = BACK;
                    answered = true;
                }
                break;
            case MenuAction::FOLLOW_RESIZE:
                takeDown();
                followResize();
                putUp();
                break;
            case MenuAction::WITHDRAW:
                result = WITHDRAWN;
                answered = true;
                break;
            case MenuAction::IGNORE:
                break;
        }
        showChanges();
    }
    unpost_menu(choices.menu());
    showChanges();
    return result;
}

}  // namespace

std::string showCreateChoices(const std::vector<std::string>& labels, const std::string& note,
                              std::size_t highlighted, const OfferedKeys& offered) {
    const FindPlace place = [] {
        const ScreenWindows& w = screenWindows();
        return MenuPlace{w.createWindow, w.createChoicesWindow};
    };
    return showChoices(labels, place, note, {}, highlighted, offered);
}

std::string showPlayChoices(const std::vector<std::string>& labels) {
    const FindPlace place = [] {
        const ScreenWindows& w = screenWindows();
        return MenuPlace{w.playWindow, w.choicesWindow};
    };
    return showChoices(labels, place);
}

int showPositionChoices(const std::vector<int>& indices, bool canPass,
                        const HighlightCallback& onHighlight, const NoteAction& onHint,
                        int highlighted, bool canGoBack) {
    const std::vector<std::string> labels = positionMenuLabels(indices, canPass);
    const ItemCallback onItem = [&labels, &onHighlight](int item) {
        if (onHighlight) {
            onHighlight(getChoiceIndex(labels[static_cast<std::size_t>(item)]));
        }
    };
    const FindPlace place = [] {
        const ScreenWindows& w = screenWindows();
        return MenuPlace{w.playWindow, w.choicesWindow};
    };
    const auto first = std::find(indices.begin(), indices.end(), highlighted);
    const auto firstItem =
        first != indices.end() ? static_cast<std::size_t>(first - indices.begin()) : 0;
    return getChoiceIndex(
        showChoices(labels, place, "", onItem, firstItem, {onHint, {}, canGoBack}));
}

}  // namespace karvel::terminal
