// The board marks the opponent's last turn and what the player is choosing: colours where the
// terminal has them, attributes where it has none, and the same characters either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlayFixture.h"
#include "TmuxPane.h"

namespace karvel::terminal::play {
namespace {

using Cell = TmuxPane::Cell;

constexpr int SQUARES = 32;

// A square's mark as a letter: "." none, "l" last turn, "t" a square the choice may land on or
// points at, "c" the chosen piece.
char colourMark(const Cell& cell) {
    switch (cell.background) {
        case -1:
            return '.';
        case 3:  // yellow
            return 'l';
        case 6:  // cyan
            return 't';
        case 2:  // green
            return 'c';
        default:
            return '?';
    }
}

char attributeMark(const Cell& cell) {
    if (cell.reverse) {
        return cell.bold ? 'c' : 't';
    }
    return cell.underline ? 'l' : '.';
}

std::string marksOn(const TmuxPane& pane, char (*markOf)(const Cell&)) {
    std::string marks;
    for (const Cell& cell : boardCells(pane.styledLines())) {
        marks += markOf(cell);
    }
    return marks;
}

std::string symbolsOn(const TmuxPane& pane) {
    std::string symbols;
    for (const Cell& cell : boardCells(pane.styledLines())) {
        symbols += cell.text;
    }
    return symbols;
}

// The marks on the board once they are `expected`; the last ones seen when they never are.
std::string waitForMarks(const TmuxPane& pane, const std::string& expected,
                         char (*markOf)(const Cell&) = colourMark) {
    std::string seen;
    for (int attempt = 0; attempt < 100 && seen != expected; ++attempt) {
        seen = marksOn(pane, markOf);
        if (seen != expected) {
            std::this_thread::sleep_for(50ms);
        }
    }
    return seen;
}

// The characters of the board are those of a board without marks.
void expectPlainBoard(const Lines& lines) {
    static const std::regex ROW("[A-D] │([ OX] ){7}[ OX]│");
    EXPECT_EQ(lines[0], "   1|2|3|4|5|6|7|8");
    for (std::size_t row = 2; row < 6; ++row) {
        EXPECT_TRUE(std::regex_match(lines[row], ROW)) << lines[row];
    }
}

TEST_F(Play, MovingThroughThePieceMenuMovesTheMark) {
    startService();
    const TmuxPane& pane = client();
    startAiGame(pane, "Easy");
    pane.waitFor(PIECES_QUESTION);
    // "1C" is highlighted: it can land on "1A" and "3A".
    EXPECT_EQ(waitForMarks(pane,
                           "t.t....."
                           "........"
                           "c......."
                           "........"),
              "t.t....."
              "........"
              "c......."
              "........");
    const std::vector<Cell> cells = boardCells(pane.styledLines());
    EXPECT_EQ(cells[8].foreground, 4) << "O in blue";
    EXPECT_EQ(cells[20].foreground, 1) << "X in red";

    pane.send("Down");
    EXPECT_EQ(waitForMarks(pane,
                           ".t.t...."
                           "........"
                           ".c......"
                           "........"),
              ".t.t...."
              "........"
              ".c......"
              "........");
    expectPlainBoard(pane.lines());

    pane.send("Enter");
    pane.waitFor(LANDING_QUESTION);
    const TmuxPane::Menu landings = pane.menu();
    ASSERT_EQ(landings.current, 0) << pane.screen();
    std::string expected(SQUARES, '.');
    expected[static_cast<std::size_t>(squareOf("2C"))] = 'c';
    expected[static_cast<std::size_t>(squareOf(landings.items[0]))] = 't';
    EXPECT_EQ(waitForMarks(pane, expected), expected);
    pane.send("Escape");
    expectGoodbye(pane);
}

TEST_F(Play, TheAiTurnIsMarkedExactlyAndThePlainScreenIsUnchanged) {
    startService();
    const TmuxPane& pane = client();
    startAiGame(pane, "Easy");
    pane.waitFor(PIECES_QUESTION);
    pane.choose("1C");
    pane.waitFor(LANDING_QUESTION);
    pane.choose("1A");
    pane.waitFor("Waiting for opponent (O) to move.");
    const std::string before = symbolsOn(pane);
    EXPECT_EQ(marksOn(pane, colourMark), std::string(SQUARES, '.')) << "the own move unmarks";

    const std::string report = pane.waitFor("O moved");
    const std::string after = symbolsOn(pane);
    const std::string marks = marksOn(pane, colourMark);
    std::smatch move;
    ASSERT_TRUE(std::regex_search(report, move,
                                  std::regex(R"(from \((\d), (\d)\)\n  to   \((\d), (\d)\))")))
        << report;
    for (int square = 0; square < SQUARES; ++square) {
        const auto at = static_cast<std::size_t>(square);
        if (before[at] != after[at]) {
            EXPECT_EQ(marks[at], 'l') << "a changed square is marked: " << square;
        } else if (marks[at] != '.') {
            EXPECT_EQ(after[at], ' ') << "only a square landed on and left again is marked "
                                         "without a change: "
                                      << square;
        }
        EXPECT_TRUE(marks[at] == 'l' || marks[at] == '.') << marks;
    }
    // The reply's lastMove agrees: its squares are among the marked ones.
    for (const auto& [x, y] : {std::pair{move[1], move[2]}, std::pair{move[3], move[4]}}) {
        const auto at = static_cast<std::size_t>(std::stoi(x) + 8 * std::stoi(y));
        EXPECT_EQ(marks[at], 'l') << report;
    }
    expectPlainBoard(pane.lines());

    // Still marked while the player chooses, under the marks of the choice.
    pane.waitFor(PIECES_QUESTION);
    const std::string choosing = marksOn(pane, colourMark);
    for (std::size_t at = 0; at < marks.size(); ++at) {
        if (marks[at] == 'l') {
            EXPECT_NE(choosing[at], '.') << choosing;
        }
    }
    pane.send("Escape");
    expectGoodbye(pane);
}

TEST_F(Play, TheJoinerSeesTheCreatorsWholeChainMarked) {
    startService();
    const auto [creator, joiner] = startHumanGame();
    creator.waitFor("Waiting for opponent (X) to move.");
    joiner.choose("1C");
    joiner.choose("1A");
    creator.waitFor(PIECES_QUESTION);
    creator.choose("3B");
    creator.choose("3D");
    creator.waitFor(FOLLOW_UP_QUESTION);
    creator.choose("1B");

    // O left 3B, jumped 3C to land on 3D, then 2C to land on 1B.
    joiner.waitFor(PIECES_QUESTION);
    const std::string lastTurn =
        "........"
        "l.l....."
        ".ll....."
        "..l.....";
    const std::string seen = marksOn(joiner, colourMark);
    for (std::size_t at = 0; at < seen.size(); ++at) {
        const bool chosen = seen[at] == 'c' || seen[at] == 't';
        if (!chosen) {
            EXPECT_EQ(seen[at], lastTurn[at]) << "square " << at << " in " << seen;
        }
    }
    EXPECT_EQ(marksOn(creator, colourMark), std::string(SQUARES, '.'))
        << "the creator's own turn is not marked for the creator";
    joiner.send("Escape");
    expectGoodbye(joiner);
}

TEST_F(Play, WithoutColoursTheMarksAreAttributesAndTheScreenIsTheSame) {
    const std::string plainTerminal = withoutColours(dir_);
    startService();
    const TmuxPane& coloured = client();
    const TmuxPane& plain = client("", plainTerminal);
    for (const TmuxPane* pane : {&coloured, &plain}) {
        startAiGame(*pane, "Easy");
        pane->waitFor(PIECES_QUESTION);
    }
    EXPECT_EQ(waitForMarks(plain,
                           "t.t....."
                           "........"
                           "c......."
                           "........",
                           attributeMark),
              "t.t....."
              "........"
              "c......."
              "........");
    EXPECT_EQ(joined(plain.lines()), joined(coloured.lines()));
    for (const TmuxPane::StyledLine& line : plain.styledLines()) {
        for (const Cell& cell : line) {
            ASSERT_EQ(cell.foreground, -1) << "no colour at all";
            ASSERT_EQ(cell.background, -1) << "no colour at all";
        }
    }

    plain.choose("1C");
    plain.choose("1A");
    plain.waitFor("O moved");
    const std::string marks = marksOn(plain, attributeMark);
    EXPECT_GE(std::count(marks.begin(), marks.end(), 'l'), 3) << marks;
    EXPECT_EQ(marks.find_first_not_of(".l"), std::string::npos) << marks;
    expectPlainBoard(plain.lines());
    for (const TmuxPane* pane : {&coloured, &plain}) {
        // Keys typed while the AI's move is shown are dropped: leave at the next question.
        pane->waitFor(PIECES_QUESTION);
        pane->send("Escape");
        expectGoodbye(*pane);
    }
}

constexpr const char* KEY_LINE = "(r) Rules | (esc) Quit";
constexpr std::size_t KEY_LINE_AT_80X24 = 21;
constexpr const char* TOO_SMALL = "Please make the terminal at least 60x24.";

// The screen's lines that hold something.
Lines filledLines(const TmuxPane& pane) {
    Lines filled;
    for (const std::string& line : pane.lines()) {
        if (!line.empty()) {
            filled.push_back(line);
        }
    }
    return filled;
}

// Waits until the screen is `expected`, as after a redraw that may not have come yet; gives the
// last screen seen.
std::string waitForScreen(const TmuxPane& pane, const std::string& expected) {
    std::string seen;
    for (int attempt = 0; attempt < 100 && seen != expected; ++attempt) {
        seen = pane.screen();
        if (seen != expected) {
            std::this_thread::sleep_for(50ms);
        }
    }
    return seen;
}

// A change of the terminal's size during a move question draws every panel again for the new
// size, with the highlight and the marks as they were; below the smallest size a single line
// asks for a larger terminal. The key line shows at 80 x 24 too.
TEST_F(Play, ResizingRedrawsTheQuestionWithItsHighlightAndMarks) {
    startService();
    const TmuxPane& pane = client(TmuxPane::Size{80, 24});
    pane.waitFor(START_QUESTION);
    EXPECT_EQ(pane.lines()[KEY_LINE_AT_80X24], KEY_LINE) << pane.screen();
    startAiGame(pane, "Easy");
    pane.waitFor(PIECES_QUESTION);
    pane.send("Down");
    const std::string marked =
        ".t.t...."
        "........"
        ".c......"
        "........";
    EXPECT_EQ(waitForMarks(pane, marked), marked);
    const std::string before = pane.screen();
    EXPECT_TRUE(holds(
        before, "Your Move (X).\nPlease select the next move:\n" + std::string(PIECES_QUESTION)))
        << before;
    // A move question of a game against the AI names the hint key too.
    const std::string keysOfTheQuestion = std::string(KEY_LINE) + " | (h) Hint";
    EXPECT_EQ(pane.lines()[KEY_LINE_AT_80X24], keysOfTheQuestion) << before;

    const struct {
        TmuxPane::Size size;
        bool tooSmall;
    } cases[] = {{{40, 12}, true}, {{70, 20}, true},  {{59, 24}, true},
                 {{60, 23}, true}, {{60, 24}, false}, {{99, 30}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        pane.resize(c.size);
        if (c.tooSmall) {
            pane.waitFor(TOO_SMALL);
            EXPECT_EQ(filledLines(pane), Lines{TOO_SMALL}) << pane.screen();
        } else {
            // The same above, the key line down at the new foot of the terminal.
            Lines larger(static_cast<std::size_t>(c.size.height));
            std::istringstream lines(before);
            for (std::size_t i = 0; i < KEY_LINE_AT_80X24; ++i) {
                std::getline(lines, larger[i]);
            }
            larger[static_cast<std::size_t>(c.size.height - 3)] = keysOfTheQuestion;
            const std::string expected = joined(larger);
            EXPECT_EQ(waitForScreen(pane, expected), expected);
        }
        pane.resize({80, 24});
        EXPECT_EQ(waitForScreen(pane, before), before);
        EXPECT_EQ(pane.menu().current, 1) << pane.screen();
        EXPECT_EQ(waitForMarks(pane, marked), marked);
    }
    // The question goes on where it was.
    pane.send("Enter");
    pane.waitFor(LANDING_QUESTION);
    pane.send("Escape");
    expectGoodbye(pane);
}

TEST_F(Play, AClientStartedTooSmallWaitsForALargerTerminal) {
    startService();
    const TmuxPane& pane = client(TmuxPane::Size{40, 12});
    pane.waitFor(TOO_SMALL);
    EXPECT_EQ(filledLines(pane), Lines{TOO_SMALL}) << pane.screen();
    pane.send("Down");
    pane.send("Enter");  // not an answer to a question that cannot be seen
    pane.resize({80, 24});
    pane.waitFor(START_QUESTION);
    const TmuxPane::Menu menu = pane.menu();
    EXPECT_EQ(menu.items, (Lines{"Create", "Join", "Watch"})) << pane.screen();
    EXPECT_EQ(menu.current, 0) << pane.screen();
    pane.send("Escape");
    expectGoodbye(pane);
}

// An island square as a letter: "x" or "o" by its side's background colour, "b" in bold where
// there are no colours, "." unmarked.
char islandColourMark(const Cell& cell) {
    switch (cell.background) {
        case -1:
            return '.';
        case 1:  // red
            return 'x';
        case 4:  // blue
            return 'o';
        default:
            return '?';
    }
}

char islandBoldMark(const Cell& cell) {
    return cell.bold ? 'b' : '.';
}

// The marks that the island lines of a final screen call for, by `markOf` each side's letter.
std::string islandMarksListed(const std::string& final, char (*markOf)(char side)) {
    std::string marks(SQUARES, '.');
    for (const char side : {'X', 'O'}) {
        std::smatch line;
        const std::regex listed("\\(" + std::string(1, side) + "\\) islands: ([^\n]*)\n");
        if (!std::regex_search(final, line, listed)) {
            ADD_FAILURE() << "no islands of " << side << ":\n" << final;
            continue;
        }
        const std::string text = line[1];
        const std::regex square("\\b([1-8])([A-D])\\b");
        for (std::sregex_iterator it(text.begin(), text.end(), square), end; it != end; ++it) {
            const int index = ((*it)[1].str()[0] - '1') + 8 * ((*it)[2].str()[0] - 'A');
            marks[static_cast<std::size_t>(index)] = markOf(side);
        }
    }
    return marks;
}

// The islands of a board as read from the screen, found here rather than by the client: each
// group of one side's pieces, joined through the eight neighbours, that touches no piece of the
// other side; its marks by `markOf` each side's letter, and each side's points.
struct CountedIslands {
    std::string marks;
    int xPoints = 0;
    int oPoints = 0;
};

CountedIslands countIslands(const std::string& symbols, char (*markOf)(char side)) {
    constexpr int COLUMNS = 8;
    constexpr int ROWS = 4;
    const auto at = [&symbols](int x, int y) {
        return x < 0 || x >= COLUMNS || y < 0 || y >= ROWS
                   ? ' '
                   : symbols[static_cast<std::size_t>(x + COLUMNS * y)];
    };
    CountedIslands counted{std::string(SQUARES, '.')};
    std::vector<bool> seen(SQUARES, false);
    for (int start = 0; start < SQUARES; ++start) {
        const char side = symbols[static_cast<std::size_t>(start)];
        if (side == ' ' || seen[static_cast<std::size_t>(start)]) {
            continue;
        }
        std::vector<int> group{start};
        seen[static_cast<std::size_t>(start)] = true;
        bool touchesOther = false;
        for (std::size_t next = 0; next < group.size(); ++next) {
            const int x = group[next] % COLUMNS;
            const int y = group[next] / COLUMNS;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const char neighbour = at(x + dx, y + dy);
                    const int square = x + dx + COLUMNS * (y + dy);
                    if (neighbour == ' ' || (dx == 0 && dy == 0)) {
                        continue;
                    }
                    if (neighbour != side) {
                        touchesOther = true;
                    } else if (!seen[static_cast<std::size_t>(square)]) {
                        seen[static_cast<std::size_t>(square)] = true;
                        group.push_back(square);
                    }
                }
            }
        }
        if (touchesOther) {
            continue;
        }
        for (const int square : group) {
            counted.marks[static_cast<std::size_t>(square)] = markOf(side);
        }
        const int size = static_cast<int>(group.size());
        (side == 'X' ? counted.xPoints : counted.oPoints) += size <= 5 ? 2 * size - 1 : 0;
    }
    return counted;
}

// A side's points as the final screen gives them.
int pointsOn(const std::string& final, char side) {
    std::smatch points;
    const std::regex line("\\(" + std::string(1, side) + "\\): (\\d+) points\n");
    return std::regex_search(final, points, line) ? std::stoi(points[1]) : -1;
}

// The result screen says why the game ended and marks each island in its side's colour, or in
// bold without colours, as its lines list them.
TEST_F(Play, TheEndSaysWhyAndMarksEachIsland) {
    const std::string plainTerminal = withoutColours(dir_);
    startService();
    const TmuxPane& coloured = client(TmuxPane::Size{80, 24});
    const TmuxPane& plain = client("", plainTerminal, TmuxPane::Size{80, 24});
    for (const TmuxPane* pane : {&coloured, &plain}) {
        startAiGame(*pane, "Easy");
    }
    Policy colouredPolicy;
    Policy plainPolicy;
    const auto finals = playToEnd({&coloured, &plain}, {&colouredPolicy, &plainPolicy});
    for (const std::string& final : finals) {
        expectFinalScreen(final);
        EXPECT_TRUE(std::regex_search(
            final, std::regex(R"(\n\((X|O)\) has no jump left, so the game is over\.\n)")))
            << final;
    }
    EXPECT_EQ(marksOn(coloured, islandColourMark),
              islandMarksListed(finals[0], [](char side) { return side == 'X' ? 'x' : 'o'; }))
        << finals[0];
    EXPECT_EQ(marksOn(plain, islandBoldMark),
              islandMarksListed(finals[1], [](char) { return 'b'; }))
        << finals[1];
    // The same against the board on the screen, and the points with them.
    const CountedIslands colouredIslands =
        countIslands(symbolsOn(coloured), [](char side) { return side == 'X' ? 'x' : 'o'; });
    EXPECT_EQ(marksOn(coloured, islandColourMark), colouredIslands.marks) << finals[0];
    EXPECT_EQ(pointsOn(finals[0], 'X'), colouredIslands.xPoints) << finals[0];
    EXPECT_EQ(pointsOn(finals[0], 'O'), colouredIslands.oPoints) << finals[0];
    const CountedIslands plainIslands = countIslands(symbolsOn(plain), [](char) { return 'b'; });
    EXPECT_EQ(marksOn(plain, islandBoldMark), plainIslands.marks) << finals[1];
    EXPECT_EQ(pointsOn(finals[1], 'X'), plainIslands.xPoints) << finals[1];
    EXPECT_EQ(pointsOn(finals[1], 'O'), plainIslands.oPoints) << finals[1];
    for (const TmuxPane* pane : {&coloured, &plain}) {
        pane->send("Space");
        pane->waitFor(PLAY_AGAIN_QUESTION);
        pane->choose("No");
        expectGoodbye(*pane);
    }
}

}  // namespace
}  // namespace karvel::terminal::play
