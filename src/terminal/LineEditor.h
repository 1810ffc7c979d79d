#pragma once

#include <cstddef>
#include <string>

namespace karvel::terminal {

// The longest line the editor keeps.
inline constexpr std::size_t LINE_CAPACITY = 80;

// One typed line, edited as in a shell: printable characters go in at the cursor, Backspace and
// Delete take one out, Ctrl-U takes out everything before the cursor, Left/Right/Home/End (and
// Ctrl-A/Ctrl-E) move the cursor, Up puts back the line typed before. Enter ends the line, Esc
// leaves it; any other key is ignored.
class LineEditor {
public:
    enum class State { EDITING, DONE, LEFT };

    // What a line starts with: text already on it (cut to the capacity), the cursor's place in it
    // (at most its end), and the line typed before, which Up puts back.
    struct Start {
        std::string text;
        std::size_t cursor = 0;
        std::string earlier;
    };

    LineEditor() = default;
    explicit LineEditor(Start start);

    // Applies one key as curses delivers it with keypad translation on.
    State press(int key);

    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    State state() const { return state_; }

private:
    std::string text_;
    std::size_t cursor_ = 0;
    State state_ = State::EDITING;
    std::string earlier_;
};

}  // namespace karvel::terminal
