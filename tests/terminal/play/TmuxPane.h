#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace karvel::terminal::play {

using namespace std::chrono_literals;

// The size of a pane's terminal.
struct PaneSize {
    // One column short of the width at which the play panel adds a side panel beside the board,
    // so that a test sees the screens as narrower terminals show them unless it asks for more.
    int width = 99;
    int height = 45;
};

// One program in its own tmux server (private socket) on a terminal of 99 x 45 unless told
// otherwise, which the test may resize. Keys are
// typed with send-keys and the screen is read with capture-pane; every byte the program writes
// is also kept in a log, so text that the screen has since wiped can still be checked.
class TmuxPane {
public:
    using Size = PaneSize;

    // Starts `command` (a sh command line); when it ends, the pane stays with "[exit N]".
    TmuxPane(const std::string& command, const std::filesystem::path& workDir, Size size = {});
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // tmux key names ("Down", "Enter", "Escape", "r") or, with `literally`, plain text.
    void send(const std::string& keys) const;
    void type(const std::string& text) const;

    std::string screen() const;
    // Gives the terminal a new size, as a user dragging the window's corner would.
    void resize(Size size) const;

    // One cell of the screen with its colours (curses numbers, -1 the terminal's default) and
    // attributes, as `capture-pane -e` tells them.
    struct Cell {
        std::string text;
        int foreground = -1;
        int background = -1;
        bool bold = false;
        bool underline = false;
        bool reverse = false;
    };
    using StyledLine = std::vector<Cell>;
    std::vector<StyledLine> styledLines() const;
    // The same from the text of a capture with its escape sequences.
    static std::vector<StyledLine> parseStyled(const std::string& capture);
    std::vector<std::string> lines() const;
    // Where the terminal's cursor stands: column, then line, from 0.
    std::pair<int, int> cursor() const;
    std::string output() const;  // everything written to the terminal so far

    // Waits until the screen holds `text`; fails the test with the last screen when it never does.
    std::string waitFor(const std::string& text, std::chrono::milliseconds timeout = 30s) const;
    // Waits until the screen holds one of the texts; gives its index.
    std::size_t waitForAny(const std::vector<std::string>& texts,
                           std::chrono::milliseconds timeout = 30s) const;
    void waitUntilGone(const std::string& text, std::chrono::milliseconds timeout = 30s) const;
    // Waits until keys sent have reached the program's terminal and wait there, unread.
    void waitForUnreadInput(std::chrono::milliseconds timeout = 30s) const;

    // The items of the menu shown in the creation panel's or the play panel's menu area, and the
    // index of the highlighted one (the menu's mark "-" stands before it), -1 when no menu shows.
    struct Menu {
        std::vector<std::string> items;
        int current = -1;
    };
    static Menu menuOn(const std::vector<std::string>& screenLines);
    Menu menu() const { return menuOn(lines()); }
    // Waits for a menu that offers `label`, moves the highlight there with the arrow keys and
    // presses Enter; then waits until that menu is gone.
    void choose(const std::string& label) const;

private:
    std::string tmux(const std::string& arguments) const;

    std::string socket_;
    std::filesystem::path log_;
    // Changed by resize, which leaves the pane itself as it is.
    mutable Size size_;
};

}  // namespace karvel::terminal::play
