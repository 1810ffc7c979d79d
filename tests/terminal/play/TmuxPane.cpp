/*
 * Runs one program inside a private tmux server and lets a test type keys and read the screen.
 * Each pane gets a socket name unique within the process, so the servers of separate panes never
 * meet. Every action is a tmux command line, built in tmux() with the pane's socket and with
 * stderr merged into the result. The screen can be read as plain lines, as styled cells
 * (parseStyled decodes the SGR sequences of a capture), or as a menu. The wait methods poll every
 * 50 ms until a deadline and then throw with the last screen. choose() combines menu reading with
 * arrow keys.
 */
#include "TmuxPane.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "Shell.h"

namespace karvel::terminal::play {

namespace {

constexpr auto POLL_INTERVAL = 50ms;
// One deadline covers all of choose(): finding the menu, moving the highlight and waiting for the
// menu to go.
constexpr auto MENU_TIMEOUT = 30s;
// Menu areas: the creation panel's menu window starts at line 2 (8 lines), the play panel's at
// line 12 (10 lines).
constexpr int CREATION_MENU_TOP = 2;
constexpr int CREATION_MENU_LINES = 8;
constexpr int PLAY_MENU_TOP = 12;
constexpr int PLAY_MENU_LINES = 10;
constexpr const char* BOARD_HEADER = "1|2|3|4|5|6|7|8";

// Process id plus a counter; for example, the second pane made in process 4321 uses
// "karvel-test-4321-1".
std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    return "karvel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// For an all-space string, find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
// erased.
std::string rtrim(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

TmuxPane::TmuxPane(const std::string& command, const std::filesystem::path& workDir, Size size)
    : socket_(uniqueSocketName()), log_(workDir / (socket_ + ".out")), size_(size) {
    // The program waits for one Enter, so that the log is attached before its first byte.
    const std::string script =
        "cd " + shellQuote(workDir.string()) + " && read _ && " + command + "; echo \"[exit $?]\"";
    // The script is quoted twice: once as the argument to sh -c, then so that tmux receives the
    // whole command as one argument.
    tmux("-f /dev/null new-session -d -s play -x " + std::to_string(size_.width) + " -y " +
         std::to_string(size_.height) + " " + shellQuote("sh -c " + shellQuote(script)));
    // Keeps the pane, and the "[exit N]" the script prints, readable after the program ends.
    tmux("set-option -t play remain-on-exit on");
    // The log is attached while the script is still blocked in `read`, so no byte of the program's
    // output is missed.
    tmux("pipe-pane -t play -o " + shellQuote("cat >> " + shellQuote(log_.string())));
    // Releases the `read _` in the script, which then starts the command.
    send("Enter");
}

TmuxPane::~TmuxPane() {
    try {
        // Ends the private server and the program in it; errors are swallowed because a destructor
        // must not throw.
        tmux("kill-server");
    } catch (const std::exception&) {
        // Already gone.
    }
}

std::string TmuxPane::tmux(const std::string& arguments) const {
    return runCommand("tmux -L " + socket_ + " " + arguments + " 2>&1");
}

void TmuxPane::send(const std::string& keys) const {
    // Keys go unquoted, so " Down Down" becomes several key names; choose() relies on this.
    tmux("send-keys -t play " + keys);
}

void TmuxPane::type(const std::string& text) const {
    tmux("send-keys -t play -l " + shellQuote(text));
}

std::string TmuxPane::screen() const {
    return tmux("capture-pane -p -t play");
}

void TmuxPane::resize(Size size) const {
    tmux("resize-window -t play -x " + std::to_string(size.width) + " -y " +
         std::to_string(size.height));
    // Kept so that lines() pads the screen to the new height.
    size_ = size;
}

std::vector<TmuxPane::StyledLine> TmuxPane::styledLines() const {
    return parseStyled(tmux("capture-pane -e -p -t play"));
}

namespace {

// Applies one "select graphic rendition" sequence's parameters to the pen.
void applyRendition(const std::string& parameters, TmuxPane::Cell& pen) {
    std::vector<int> codes;
    std::istringstream stream(parameters);
    for (std::string code; std::getline(stream, code, ';');) {
        // Empty parameters count as 0, so "\x1b[;1m" gives {0, 1}; a bare "\x1b[m" ends up as a
        // single 0, a reset.
        codes.push_back(code.empty() ? 0 : std::stoi(code));
    }
    if (codes.empty()) {
        codes.push_back(0);
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int code = codes[i];
        if (code == 0) {
            pen = TmuxPane::Cell{};
        } else if (code == 1) {
            pen.bold = true;
        } else if (code == 4) {
            pen.underline = true;
        } else if (code == 7) {
            pen.reverse = true;
        } else if (code == 22) {
            pen.bold = false;
        } else if (code == 24) {
            pen.underline = false;
        } else if (code == 27) {
            pen.reverse = false;
        } else if (code >= 30 && code <= 37) {
            pen.foreground = code - 30;
        } else if (code >= 40 && code <= 47) {
            pen.background = code - 40;
        } else if (code >= 90 && code <= 97) {
            // Bright colours 90-97 map to curses numbers 8-15.
            pen.foreground = code - 90 + 8;
        } else if (code >= 100 && code <= 107) {
            pen.background = code - 100 + 8;
        } else if (code == 39) {
            pen.foreground = -1;
        } else if (code == 49) {
            pen.background = -1;
        } else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
            (code == 38 ? pen.foreground : pen.background) = codes[i + 2];
            i += 2;
        }
    }
}

}  // namespace

std::vector<TmuxPane::StyledLine> TmuxPane::parseStyled(const std::string& capture) {
    // Starts with one line, so that cells before the first newline have a line to join.
    std::vector<StyledLine> lines(1);
    Cell pen;
    for (std::size_t i = 0; i < capture.size();) {
        const char c = capture[i];
        if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
            // A CSI sequence ends at its final letter. Only 'm' changes the pen; other sequences
            // are skipped, and an unterminated one ends the parse.
            const std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
            if (end == std::string::npos) {
                break;
            }
            if (capture[end] == 'm') {
                applyRendition(capture.substr(i + 2, end - i - 2), pen);
            }
            i = end + 1;
        } else if (c == '\x1b') {
            i += 3;  // a character set choice: the cells that follow still count one each
        } else if (c == '\n') {
            lines.emplace_back();  // the pen carries on: tmux writes only what changes
            ++i;
        } else {
            // One UTF-8 character is one cell.
            std::size_t length = 1;
            // Continuation bytes have the form 10xxxxxx; for example, "é" is two bytes but one
            // cell.
            while (i + length < capture.size() &&
                   (static_cast<unsigned char>(capture[i + length]) & 0xC0U) == 0x80U) {
                ++length;
            }
            Cell cell = pen;
            cell.text = capture.substr(i, length);
            lines.back().push_back(cell);
            i += length;
        }
    }
    return lines;
}

std::vector<std::string> TmuxPane::lines() const {
    std::vector<std::string> result;
    std::istringstream stream(screen());
    for (std::string line; std::getline(stream, line);) {
        result.push_back(rtrim(line));
    }
    // Pads with empty lines, or cuts, to the pane's height, so callers such as menuOn can index
    // rows by screen line without a bounds check.
    result.resize(static_cast<std::size_t>(size_.height));
    return result;
}

std::pair<int, int> TmuxPane::cursor() const {
    std::istringstream place(tmux("display-message -p -t play '#{cursor_x} #{cursor_y}'"));
    // Stays (-1, -1) when the tmux output does not parse as two numbers.
    std::pair<int, int> at{-1, -1};
    place >> at.first >> at.second;
    return at;
}

std::string TmuxPane::output() const {
    std::ifstream file(log_, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t TmuxPane::waitForAny(const std::vector<std::string>& texts,
                                 std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last;
    do {
        last = screen();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // When several texts show, the first in list order wins.
            if (last.find(texts[i]) != std::string::npos) {
                return i;
            }
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    } while (std::chrono::steady_clock::now() < deadline);
    std::string wanted;
    for (const std::string& text : texts) {
        wanted += " \"" + text + "\"";
    }
    // The do-while checks the screen at least once, even with a zero timeout.
    throw std::runtime_error("screen never showed" + wanted + ":\n" + last);
}

std::string TmuxPane::waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
    waitForAny({text}, timeout);
    // The screen is captured again, so it may be later than the one that matched.
    return screen();
}

void TmuxPane::waitUntilGone(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last;
    do {
        last = screen();
        if (last.find(text) == std::string::npos) {
            return;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    } while (std::chrono::steady_clock::now() < deadline);
    throw std::runtime_error("screen kept \"" + text + "\":\n" + last);
}

void TmuxPane::waitForUnreadInput(std::chrono::milliseconds timeout) const {
    std::string tty = tmux("display-message -p -t play '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    // O_NONBLOCK and O_NOCTTY keep the open from blocking or adopting the pane's terminal.
    // FIONREAD reports the bytes queued there but not yet read by the program.
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open the pane's terminal " + tty);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int unread = 0;
    // The loop also stops if ioctl fails, which leaves unread at 0 and so throws below.
    while (ioctl(fd, FIONREAD, &unread) == 0 && unread == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    close(fd);
    if (unread == 0) {
        throw std::runtime_error("the keys sent never waited unread:\n" + screen());
    }
}

TmuxPane::Menu TmuxPane::menuOn(const std::vector<std::string>& all) {
    // The play panel is recognised by the board header on the first line; a screen of several
    // lines is needed, as lines() provides.
    const bool playPanel = all[0].find(BOARD_HEADER) != std::string::npos;
    const int top = playPanel ? PLAY_MENU_TOP : CREATION_MENU_TOP;
    const int count = playPanel ? PLAY_MENU_LINES : CREATION_MENU_LINES;
    Menu shown;
    // Items start with the menu's mark or a blank; a note under them does not.
    for (int line = top;
         line < top + count && !all[line].empty() && (all[line][0] == '-' || all[line][0] == ' ');
         ++line) {
        // The first character is the mark or a blank; for example, rows " New game" and "-Join"
        // give items {"New game", "Join"} with current 1.
        if (all[line][0] == '-') {
            shown.current = static_cast<int>(shown.items.size());
        }
        shown.items.push_back(rtrim(all[line].substr(1)));
    }
    // Blank-led lines without any mark are plain text, so nothing counts as a menu.
    if (shown.current < 0) {
        shown.items.clear();  // text, not a posted menu
    }
    return shown;
}

void TmuxPane::choose(const std::string& label) const {
    const auto deadline = std::chrono::steady_clock::now() + MENU_TIMEOUT;
    Menu shown;
    int target = -1;
    while (target < 0) {
        shown = menu();
        for (std::size_t i = 0; i < shown.items.size(); ++i) {
            // When the label appears twice, the last occurrence is chosen.
            if (shown.items[i] == label) {
                target = static_cast<int>(i);
            }
        }
        if (target < 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("no menu offered \"" + label + "\":\n" + screen());
            }
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
    }
    // For example, target 3 and current 1 send " Down Down" in a single send-keys call.
    const int steps = target - shown.current;
    if (steps != 0) {
        std::string keys;
        for (int i = 0; i < std::abs(steps); ++i) {
            keys += steps > 0 ? " Down" : " Up";
        }
        send(keys);
        // Waits for the highlight to arrive, so that Enter does not select the item highlighted
        // before.
        while (menu().current != target) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the highlight never reached \"" + label + "\":\n" +
                                         screen());
            }
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
    }
    send("Enter");
    // The menu counts as gone once its item list changes, which a different menu replacing it also
    // satisfies.
    while (menu().items == shown.items) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the menu stayed after Enter on \"" + label + "\":\n" +
                                     screen());
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

}  // namespace karvel::terminal::play
