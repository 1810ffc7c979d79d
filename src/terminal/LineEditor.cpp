/*
 * Each call to press takes one key: a printable key is inserted at the cursor, and any other key
 * is looked up in EDIT_KEYS and applied to the text and cursor. Once Enter or Esc moves the state
 * out of EDITING, every later key is ignored and that state is returned. The constructor cuts the
 * starting text and the recalled line to LINE_CAPACITY.
 */
#include "terminal/LineEditor.h"

#include <algorithm>
#include <array>
#include <utility>

#include "terminal/Keys.h"

namespace karvel::terminal {

namespace {

enum class Edit {
    FINISH,
    LEAVE,
    ERASE_BACK,
    ERASE_HERE,
    ERASE_TO_START,
    LEFT,
    RIGHT,
    HOME,
    END,
    RECALL
};

// The letter's low five bits: ctrl('H') is 8 and ctrl('U') is 21.
constexpr int ctrl(char letter) {
    return letter & 0x1F;
}

// Terminals send Backspace as DEL, as Ctrl-H or as the keypad code, so all three erase.
constexpr std::array<std::pair<int, Edit>, 16> EDIT_KEYS{{
    {KEY_CODE_ENTER, Edit::FINISH},
    {KEY_CODE_RETURN, Edit::FINISH},
    {KEY_CODE_KEYPAD_ENTER, Edit::FINISH},
    {KEY_CODE_ESC, Edit::LEAVE},
    {KEY_CODE_BACKSPACE, Edit::ERASE_BACK},
    {KEY_CODE_DEL, Edit::ERASE_BACK},
    {ctrl('H'), Edit::ERASE_BACK},
    {KEY_CODE_DELETE, Edit::ERASE_HERE},
    {ctrl('U'), Edit::ERASE_TO_START},
    {KEY_CODE_LEFT, Edit::LEFT},
    {KEY_CODE_RIGHT, Edit::RIGHT},
    {KEY_CODE_HOME, Edit::HOME},
    {ctrl('A'), Edit::HOME},
    {KEY_CODE_END, Edit::END},
    {ctrl('E'), Edit::END},
    {KEY_CODE_UP, Edit::RECALL},
}};

// Printable ASCII only, from space (32) to '~' (126); DEL and curses codes above 255 are treated
// as edits or ignored.
bool isPrintable(int key) {
    return key >= ' ' && key < KEY_CODE_DEL;
}

}  // namespace

LineEditor::LineEditor(Start start)
    : text_(std::move(start.text)), earlier_(std::move(start.earlier)) {
    text_.resize(std::min(text_.size(), LINE_CAPACITY));
    earlier_.resize(std::min(earlier_.size(), LINE_CAPACITY));
    // Clamped so that a cursor past the end cannot push insert or erase out of range.
    cursor_ = std::min(start.cursor, text_.size());
}

LineEditor::State LineEditor::press(int key) {
    if (state_ != State::EDITING) {
        return state_;
    }
    if (isPrintable(key)) {
        // At capacity a printable key is dropped, and the state stays EDITING.
        if (text_.size() < LINE_CAPACITY) {
            text_.insert(cursor_++, 1, static_cast<char>(key));
        }
        return state_;
    }
    for (const auto& [code, edit] : EDIT_KEYS) {
        if (code != key) {
            continue;
        }
        switch (edit) {
            case Edit::FINISH:
                state_ = State::DONE;
                break;
            case Edit::LEAVE:
                state_ = State::LEFT;
                break;
            case Edit::ERASE_BACK:
                if (cursor_ > 0) {
                    // The pre-decrement erases the character before the cursor: with "ab" and the
                    // cursor at 2, 'b' goes and the cursor becomes 1.
                    text_.erase(--cursor_, 1);
                }
                break;
            case Edit::ERASE_HERE:
                if (cursor_ < text_.size()) {
                    text_.erase(cursor_, 1);
                }
                break;
            case Edit::ERASE_TO_START:
                text_.erase(0, cursor_);
                cursor_ = 0;
                break;
            case Edit::LEFT:
                cursor_ = cursor_ > 0 ? cursor_ - 1 : 0;
                break;
            case Edit::RIGHT:
                cursor_ = cursor_ < text_.size() ? cursor_ + 1 : cursor_;
                break;
            case Edit::HOME:
                cursor_ = 0;
                break;
            case Edit::END:
                cursor_ = text_.size();
                break;
            case Edit::RECALL:
                if (!earlier_.empty()) {
                    text_ = earlier_;
                    cursor_ = text_.size();
                }
                break;
        }
        // Stops at the first match; a key with no entry leaves the text, cursor and state
        // unchanged.
        break;
    }
    return state_;
}

}  // namespace karvel::terminal
