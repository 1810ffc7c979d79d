#pragma once

#include <cstddef>
#include <string>

namespace karvel::terminal {

// The longest line the editor keeps.
inline constexpr std::size_t LINE_CAPACITY = 80;

// One typed line, edited as in a shell: printable characters go in at the cursor, Backspace and
// Delete take one out, Ctrl-U takes out everything before the cursor, Left/Right/Home/End (and
// Ctrl-A/Ctrl-E) move the cursor. Enter ends the line, Esc leaves it; any other key is ignored.
class LineEditor {
public:
    enum class State { EDITING, DONE, LEFT };

    // Applies one key as curses delivers it with keypad translation on.
    State press(int key);

    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    State state() const { return state_; }

private:
    std::string text_;
    std::size_t cursor_ = 0;
    State state_ = State::EDITING;
};

}  // namespace karvel::terminal
