#include "terminal/Menus.h"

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

// The note goes into the sub-window, which the menu erases when it is taken down.
void writeNote(WINDOW* sub, std::size_t items, const std::string& note) {
    const int line = static_cast<int>(items) + 1;
    if (note.empty() || line >= getmaxy(sub)) {
        return;
    }
    mvwaddstr(sub, line, 0, oneLine(note, static_cast<std::size_t>(getmaxx(sub))).c_str());
}

// Told the list place of the highlighted item; never for a menu without items.
using ItemCallback = std::function<void(int item)>;

std::string showChoices(const std::vector<std::string>& labels, WINDOW* window, WINDOW* sub,
                        const std::string& note = "", const ItemCallback& onHighlight = {},
                        std::size_t highlighted = 0) {
    std::string result;
    {
        // Keys typed before the question was shown do not answer it.
        discardTypeAhead();
        ChoiceMenu choices(labels);
        set_menu_win(choices.menu(), window);
        set_menu_sub(choices.menu(), sub);
        choices.highlight(highlighted);
        post_menu(choices.menu());
        writeNote(sub, labels.size(), note);
        wrefresh(window);
        wrefresh(sub);
        int reported = -1;
        const auto reportHighlight = [&choices, &reported, &onHighlight] {
            const int current = choices.currentIndex();
            if (onHighlight && current >= 0 && current != reported) {
                onHighlight(current);
            }
            reported = current;
        };
        reportHighlight();

        for (bool answered = false; !answered;) {
            switch (menuActionFor(readKey(stdscr))) {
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
                    showRules();
                    break;
                case MenuAction::IGNORE:
                    break;
            }
            wrefresh(sub);
        }
    }
    wrefresh(sub);
    wrefresh(window);
    return result;
}

}  // namespace

std::string showCreateChoices(const std::vector<std::string>& labels, const std::string& note,
                              std::size_t highlighted) {
    const ScreenWindows& w = screenWindows();
    return showChoices(labels, w.createWindow, w.createChoicesWindow, note, {}, highlighted);
}

int showPositionChoices(const std::vector<int>& indices, bool canPass,
                        const HighlightCallback& onHighlight) {
    const ScreenWindows& w = screenWindows();
    const std::vector<std::string> labels = positionMenuLabels(indices, canPass);
    const ItemCallback onItem = [&labels, &onHighlight](int item) {
        if (onHighlight) {
            onHighlight(getChoiceIndex(labels[static_cast<std::size_t>(item)]));
        }
    };
    return getChoiceIndex(showChoices(labels, w.playWindow, w.choicesWindow, "", onItem));
}

}  // namespace karvel::terminal
