#include "terminal/SquareStyles.h"

#include <array>

namespace karvel::terminal {

namespace {

constexpr std::size_t MARK_KINDS = 8;
constexpr short UNSET = -2;
// An island's background is its side's colour, under a white piece.
constexpr short SIDE_COLOUR = -3;

// Pieces: none, team "O", team "X"; backgrounds by mark, in the order of SquareMark.
constexpr std::array<short, 3> PIECE_COLOURS{UNSET, COLOR_BLUE, COLOR_RED};
// A played turn looks as the last turn does in play; the best jump has white, seen nowhere else.
constexpr std::array<short, MARK_KINDS> MARK_COLOURS{UNSET,        COLOR_YELLOW,  COLOR_CYAN,
                                                     COLOR_GREEN,  COLOR_MAGENTA, SIDE_COLOUR,
                                                     COLOR_YELLOW, COLOR_WHITE};
// Without colours: underline for the last turn, reverse for a choice, bold too for the piece,
// bold underline for a hint, bold alone for an island; underline for a played turn and reverse
// underline for the best jump.
constexpr std::array<attr_t, MARK_KINDS> MARK_ATTRIBUTES{A_NORMAL,
                                                         A_UNDERLINE,
                                                         A_REVERSE,
                                                         A_REVERSE | A_BOLD,
                                                         A_BOLD | A_UNDERLINE,
                                                         A_BOLD,
                                                         A_UNDERLINE,
                                                         A_REVERSE | A_UNDERLINE};

bool& coloured() {
    static bool inColour = false;
    return inColour;
}

std::size_t pieceIndex(char symbol) {
    switch (symbol) {
        case 'O':
            return 1;
        case 'X':
            return 2;
        default:
            return 0;
    }
}

short pairOf(std::size_t piece, std::size_t mark) {
    return static_cast<short>(1 + piece * MARK_KINDS + mark);
}

}  // namespace

void setUpSquareStyles() {
    const std::size_t pairsNeeded = PIECE_COLOURS.size() * MARK_KINDS + 1;
    coloured() =
        has_colors() && start_color() == OK && static_cast<std::size_t>(COLOR_PAIRS) >= pairsNeeded;
    if (!coloured()) {
        return;
    }
    // Unmarked squares keep the terminal's own colours where it can say what they are.
    const bool defaults = use_default_colors() == OK;
    const short defaultForeground = defaults ? -1 : COLOR_WHITE;
    const short defaultBackground = defaults ? -1 : COLOR_BLACK;
    for (std::size_t piece = 0; piece < PIECE_COLOURS.size(); ++piece) {
        for (std::size_t mark = 0; mark < MARK_KINDS; ++mark) {
            short foreground =
                PIECE_COLOURS[piece] == UNSET ? defaultForeground : PIECE_COLOURS[piece];
            short background = MARK_COLOURS[mark] == UNSET ? defaultBackground : MARK_COLOURS[mark];
            if (background == SIDE_COLOUR) {
                background = PIECE_COLOURS[piece] == UNSET ? defaultBackground : foreground;
                foreground = COLOR_WHITE;
            }
            init_pair(pairOf(piece, mark), foreground, background);
        }
    }
}

SquareStyle squareStyle(char symbol, SquareMark mark) {
    const auto kind = static_cast<std::size_t>(mark);
    if (coloured()) {
        return SquareStyle{A_NORMAL, pairOf(pieceIndex(symbol), kind)};
    }
    return SquareStyle{MARK_ATTRIBUTES[kind], 0};
}

}  // namespace karvel::terminal
