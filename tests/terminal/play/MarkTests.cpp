// The board marks the opponent's last turn and what the player is choosing: colours where the
// terminal has them, attributes where it has none, and the same characters either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlayFixture.h"
#include "Shell.h"
#include "TmuxPane.h"

namespace karvel::terminal::play {
namespace {

using Cell = TmuxPane::Cell;
using Styled = std::vector<TmuxPane::StyledLine>;

constexpr int SQUARES = 32;

// The board's squares, by x + 8 * y: row "A" on line 2, column "1" at column 3.
std::vector<Cell> boardCells(const Styled& lines) {
    std::vector<Cell> cells;
    for (std::size_t square = 0; square < SQUARES; ++square) {
        const std::size_t line = 2 + square / 8;
        const std::size_t column = 3 + 2 * (square % 8);
        if (line >= lines.size() || column >= lines[line].size()) {
            throw std::runtime_error("no board on the screen");
        }
        cells.push_back(lines[line][column]);
    }
    return cells;
}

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

int squareOf(const std::string& label) {
    return (label[0] - '1') + 8 * (label[1] - 'A');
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
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    const TmuxPane& joiner = client();
    joinGame(joiner, gameId);
    joiner.waitFor(PIECES_QUESTION);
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
    // The terminal of the other panes, without its colours.
    const std::filesystem::path terminfo = dir_ / "terminfo";
    std::ofstream(dir_ / "mono.ti") << "karvel-mono|tmux without colours,\n"
                                       "\tcolors@, pairs@, setaf@, setab@, op@, AX@,\n"
                                       "\tuse=tmux-256color,\n";
    runCommand("tic -x -o " + shellQuote(terminfo.string()) + " " +
               shellQuote((dir_ / "mono.ti").string()));
    startService();
    const TmuxPane& coloured = client();
    const TmuxPane& plain =
        client("", "TERMINFO=" + shellQuote(terminfo.string()) + " TERM=karvel-mono ");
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
        pane->send("Escape");
        expectGoodbye(*pane);
    }
}

}  // namespace
}  // namespace karvel::terminal::play
