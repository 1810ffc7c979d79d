// Hints in a game against the AI and the analysis of a finished game, in a real terminal against
// the real service: the hint's line under the menu and its own mark on the board, the refusal in
// a game between two people, and the analysis view stepped through with Left and Right.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PlayFixture.h"
#include "TmuxPane.h"

namespace karvel::terminal::play {
namespace {

using Cell = TmuxPane::Cell;

constexpr int MAGENTA = 5;
constexpr int YELLOW = 3;
constexpr int WHITE = 7;
constexpr const char* ANALYSIS_TITLE = "Cost of mistakes: ";
constexpr const char* HINTS_REFUSED = "Hints are only given in games against the AI.";

bool hintMarked(const Cell& cell) {
    return cell.background == MAGENTA;
}

bool hintMarkedWithoutColours(const Cell& cell) {
    return cell.bold && cell.underline && !cell.reverse;
}

// The squares that carry the hint's mark, once there is one.
std::vector<int> hintedSquares(const TmuxPane& pane, bool (*marked)(const Cell&)) {
    std::vector<int> squares;
    for (int attempt = 0; attempt < 100 && squares.empty(); ++attempt) {
        const std::vector<Cell> cells = boardCells(pane.styledLines());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (marked(cells[i])) {
                squares.push_back(static_cast<int>(i));
            }
        }
        if (squares.empty()) {
            std::this_thread::sleep_for(50ms);
        }
    }
    return squares;
}

// Presses "h" and gives the hint's line, checking that the menu stays as it was.
std::string askForHint(const TmuxPane& pane) {
    const TmuxPane::Menu before = pane.menu();
    pane.send("h");
    const std::string screen = pane.waitFor("Hint: ");
    std::smatch line;
    EXPECT_TRUE(std::regex_search(screen, line, std::regex("\n(Hint: [^\n]*)\n"))) << screen;
    const TmuxPane::Menu after = pane.menu();
    EXPECT_EQ(after.items, before.items) << screen;
    EXPECT_EQ(after.current, before.current) << "the highlight stays: " << screen;
    return line.empty() ? "" : line[1].str();
}

// In both questions of a move, with colours and without: the hint names an offered choice and
// what it leads to, marks that square alone, and the player's own choice is what is played.
TEST_F(Play, AHintNamesTheBestChoiceAndMarksItsSquare) {
    const std::string plainTerminal = withoutColours(dir_);
    startService();
    const TmuxPane& coloured = client(TmuxPane::Size{80, 24});
    const TmuxPane& plain = client("", plainTerminal, TmuxPane::Size{80, 24});
    const std::regex OUTCOME(
        "(keeps a draw|leads to a draw|, you win by \\d+|, you lose by \\d+)$");
    using MarkTest = bool (*)(const Cell&);
    const std::pair<const TmuxPane*, MarkTest> terminals[] = {{&coloured, hintMarked},
                                                              {&plain, hintMarkedWithoutColours}};
    for (const auto& [pane, marked] : terminals) {
        startAiGame(*pane, "Hard");
        pane->waitFor(PIECES_QUESTION);
        const std::string pieceHint = askForHint(*pane);
        std::smatch piece;
        ASSERT_TRUE(std::regex_search(pieceHint, piece, std::regex("^Hint: ([1-8][A-D])\\b")))
            << pieceHint;
        EXPECT_TRUE(std::regex_search(pieceHint, OUTCOME)) << pieceHint;
        const TmuxPane::Menu pieces = pane->menu();
        EXPECT_NE(std::find(pieces.items.begin(), pieces.items.end(), piece[1].str()),
                  pieces.items.end())
            << pieceHint;
        EXPECT_EQ(hintedSquares(*pane, marked), std::vector<int>{squareOf(piece[1])});

        // Another piece than the hinted one: the landing hint is about the piece chosen.
        const std::string chosen =
            piece[1] == pieces.items.front() ? pieces.items.back() : pieces.items.front();
        pane->choose(chosen);
        pane->waitFor(LANDING_QUESTION);
        const std::string landingHint = askForHint(*pane);
        std::smatch landing;
        ASSERT_TRUE(std::regex_search(landingHint, landing,
                                      std::regex("^Hint: " + chosen + " to ([1-8][A-D])")))
            << landingHint;
        EXPECT_TRUE(std::regex_search(landingHint, OUTCOME)) << landingHint;
        EXPECT_EQ(hintedSquares(*pane, marked), std::vector<int>{squareOf(landing[1])});
        pane->choose(pane->menu().items.front());
        pane->waitFor("O moved");
        EXPECT_FALSE(holds(pane->screen(), "Hint: ")) << "the hint goes with the question";
        pane->waitFor(PIECES_QUESTION);
        pane->send("Escape");
        expectGoodbye(*pane);
    }
}

TEST_F(Play, AGameBetweenTwoPeopleRefusesHints) {
    startService();
    const auto [creator, joiner] = startHumanGame();
    const TmuxPane::Menu before = joiner.menu();
    joiner.send("h");
    joiner.waitFor(HINTS_REFUSED);
    EXPECT_EQ(joiner.menu().current, before.current);
    EXPECT_TRUE(hintedSquares(joiner, hintMarked).empty());
    joiner.choose(before.items.front());
    joiner.waitFor(LANDING_QUESTION);
    joiner.send("Escape");
    expectGoodbye(joiner);
}

// One line of the analysis list: number (0 for the opening), team, jumps, cost and the best
// turn instead.
struct ListedTurn {
    int number = 0;
    std::string team;
    std::string jumps;
    int cost = 0;
    std::string best;
    bool selected = false;
};

// Every jump of a turn in the menus' square names, as the list spells it: a word cut at the
// terminal's edge breaks it.
constexpr const char* JUMPS = R"((?:[1-8][A-D] to [1-8][A-D](?: to [1-8][A-D])*(?:, Pass)?|Pass))";

std::vector<ListedTurn> listedTurns(const TmuxPane& pane) {
    static const std::regex TURN(std::string(R"(^ *(\d+)  \((X|O)\)  ()") + JUMPS +
                                 R"() +(\d+)(?:  (\S.*))?$)");
    static const std::regex OPENING(R"(^ +The opening *$)");
    const std::vector<TmuxPane::StyledLine> styled = pane.styledLines();
    const Lines lines = pane.lines();
    std::vector<ListedTurn> turns;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool reversed = !styled[i].empty() && styled[i][0].reverse;
        std::smatch m;
        if (std::regex_match(lines[i], m, TURN)) {
            turns.push_back({std::stoi(m[1]), m[2], m[3], std::stoi(m[4]), m[5], reversed});
        } else if (std::regex_match(lines[i], OPENING)) {
            turns.push_back({0, "", "", 0, "", reversed});
        }
    }
    return turns;
}

const ListedTurn* selectedTurn(const std::vector<ListedTurn>& turns) {
    for (const ListedTurn& turn : turns) {
        if (turn.selected) {
            return &turn;
        }
    }
    return nullptr;
}

// The selected entry once it is `number`.
ListedTurn waitForSelected(const TmuxPane& pane, int number) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::vector<ListedTurn> turns = listedTurns(pane);
        if (const ListedTurn* turn = selectedTurn(turns); turn && turn->number == number) {
            return *turn;
        }
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "entry " << number << " never selected:\n" << pane.screen();
    return {};
}

// The list under the board shows as many entries (the opening, then every turn) as its rows
// hold, in order, with the selected one among them: it scrolls once the game has more.
void expectListInView(const TmuxPane& pane, int selected, int turns, int rows) {
    const std::vector<ListedTurn> listed = listedTurns(pane);
    ASSERT_FALSE(listed.empty()) << pane.screen();
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(std::min(turns + 1, rows))) << pane.screen();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].number, listed.front().number + static_cast<int>(i)) << pane.screen();
    }
    EXPECT_LE(listed.front().number, selected) << pane.screen();
    EXPECT_GE(listed.back().number, selected) << pane.screen();
}

std::vector<std::string> squaresOf(const std::string& jumps) {
    static const std::regex SQUARE("[1-8][A-D]");
    std::vector<std::string> squares;
    for (std::sregex_iterator it(jumps.begin(), jumps.end(), SQUARE), end; it != end; ++it) {
        squares.push_back(it->str());
    }
    return squares;
}

// How the analysis marks a square, with colours or without: the turn as played ('p'), the best
// jump instead ('b'), or nothing ('.').
using AnalysisMark = char (*)(const Cell&);

char markInColour(const Cell& cell) {
    if (cell.background == YELLOW) {
        return 'p';
    }
    return cell.background == WHITE ? 'b' : '.';
}

char markWithoutColours(const Cell& cell) {
    if (cell.underline) {
        return cell.reverse ? 'b' : 'p';
    }
    return '.';
}

// The board drawn for a turn before it is the position its player faced: the piece that moved
// stands where it left, and every square of the turn carries the played mark unless the best
// jump's mark is on it; when the turn cost points and perfect play jumped instead, the best
// jump's two squares carry the best mark.
void expectBoardFaced(const TmuxPane& pane, const ListedTurn& turn, AnalysisMark markOf) {
    const std::vector<std::string> squares = squaresOf(turn.jumps);
    ASSERT_GE(squares.size(), 2U) << turn.jumps;
    const std::vector<Cell> cells = boardCells(pane.styledLines());
    const std::vector<std::string> best = squaresOf(turn.best);
    const bool bestJump = best.size() >= 2 && turn.best.substr(turn.best.size() - 4) != "Pass";
    for (const std::string& square : squares) {
        const Cell& cell = cells[static_cast<std::size_t>(squareOf(square))];
        EXPECT_NE(markOf(cell), '.') << square << " of " << turn.jumps << "\n" << pane.screen();
    }
    EXPECT_EQ(cells[static_cast<std::size_t>(squareOf(squares.front()))].text, turn.team)
        << turn.jumps << "\n"
        << pane.screen();
    if (bestJump) {
        for (const std::string& square : {best[best.size() - 2], best.back()}) {
            EXPECT_EQ(markOf(cells[static_cast<std::size_t>(squareOf(square))]), 'b')
                << square << " of " << turn.best << "\n"
                << pane.screen();
        }
    } else {
        for (const Cell& cell : cells) {
            EXPECT_NE(markOf(cell), 'b') << turn.jumps << "\n" << pane.screen();
        }
    }
}

// The board drawn after a turn: the square its piece left is empty, the last landing square
// holds the team's piece, and both carry the played mark.
void expectBoardAfter(const TmuxPane& pane, const ListedTurn& turn, AnalysisMark markOf) {
    const std::vector<std::string> squares = squaresOf(turn.jumps);
    ASSERT_GE(squares.size(), 2U) << turn.jumps;
    const std::vector<Cell> cells = boardCells(pane.styledLines());
    const Cell& left = cells[static_cast<std::size_t>(squareOf(squares.front()))];
    const Cell& landed = cells[static_cast<std::size_t>(squareOf(squares.back()))];
    if (squares.front() != squares.back()) {
        EXPECT_EQ(left.text, " ") << turn.jumps << "\n" << pane.screen();
    }
    EXPECT_EQ(landed.text, turn.team) << turn.jumps << "\n" << pane.screen();
    EXPECT_EQ(markOf(left), 'p') << turn.jumps;
    EXPECT_EQ(markOf(landed), 'p') << turn.jumps;
}

// The column of `text` on the first line that holds it, counted in characters.
int columnOf(const Lines& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (const std::size_t at = line.find(text); at != std::string::npos) {
            return static_cast<int>(cellsIn(line.substr(0, at)));
        }
    }
    return -1;
}

// The chart's zero line has one column for the opening and one per turn, and the marker under
// the chart stands in the selected entry's column.
void expectChartMarks(const TmuxPane& pane, int selected, int turns) {
    const Lines lines = pane.lines();
    const int axis = columnOf(lines, "┼");
    ASSERT_GE(axis, 0) << pane.screen();
    std::string zeroLine = "┼";
    for (int i = 0; i <= turns; ++i) {
        zeroLine += "─";
    }
    EXPECT_EQ(columnOf(lines, zeroLine), axis) << pane.screen();
    EXPECT_EQ(columnOf(lines, zeroLine + "─"), -1) << pane.screen();
    EXPECT_EQ(columnOf(lines, "▲"), axis + 1 + selected) << pane.screen();
}

struct AnalysisTerminal {
    TmuxPane::Size size;
    bool colours;
    int listRows;  // between the heading and the help line
};

class AnalysisView : public Play {
protected:
    void analyseAWholeGame(const TmuxPane& pane, const AnalysisTerminal& terminal);
};

// A whole game against the AI, then its analysis: the losses, the value of the position shown,
// the chart with a column per turn and its marker; the view opens at the costliest turn; Home
// selects the opening and Right every turn in turn, each shown as its player faced it with the
// turn and the best jump marked, and Space shows the position after it; every line fits the
// terminal whole (a line cut short is not counted in the list); any other key returns to the
// play-again question.
void AnalysisView::analyseAWholeGame(const TmuxPane& pane, const AnalysisTerminal& terminal) {
    const AnalysisMark markOf = terminal.colours ? markInColour : markWithoutColours;
    startAiGame(pane, "Easy");
    Policy policy;
    const std::string final = playToEnd({&pane}, {&policy}).front();
    expectFinalScreen(final);
    // X (this player) starts and the sides alternate until the side to move has no jump.
    const int turns = 2 * policy.turns - (holds(final, "(O) has no jump left") ? 1 : 0);
    ASSERT_LT(turns, 40) << final;
    pane.send("Space");
    pane.waitFor(PLAY_AGAIN_QUESTION);
    pane.send("a");
    const std::string first = pane.waitFor(ANALYSIS_TITLE);
    const std::string side = R"( \d+(?: \(worst turn \d+\))?)";
    EXPECT_TRUE(std::regex_search(
        first, std::regex("\nCost of mistakes: X" + side + ", O" + side + " *\n")))
        << first;
    EXPECT_TRUE(std::regex_search(first, std::regex("\n *#  Side Jumps +Cost  Best instead *\n")))
        << first;
    EXPECT_TRUE(holds(first, "\n←/→ Home/End: turns | Space: before/after | others: back"))
        << first;
    const ListedTurn opened = *selectedTurn(listedTurns(pane));

    pane.send("Home");
    waitForSelected(pane, 0);
    pane.waitFor("The opening:");
    EXPECT_TRUE(std::regex_search(pane.screen(),
                                  std::regex("Perfect play from here: (a draw|X wins by \\d+|O "
                                             "wins by \\d+) *\n")))
        << pane.screen();
    expectChartMarks(pane, 0, turns);
    int costliest = 0;
    int highestCost = 0;
    for (int number = 1; number <= turns; ++number) {
        pane.send("Right");
        const ListedTurn turn = waitForSelected(pane, number);
        const std::string team = number % 2 == 1 ? "X" : "O";
        EXPECT_EQ(turn.team, team) << pane.screen();
        pane.waitFor("Before turn " + std::to_string(number) + " (" + team + "):");
        expectBoardFaced(pane, turn, markOf);
        expectChartMarks(pane, number, turns);
        expectListInView(pane, number, turns, terminal.listRows);
        if (turn.cost > highestCost) {
            highestCost = turn.cost;
            costliest = number;
        }
        pane.send("Space");
        pane.waitFor("After turn " + std::to_string(number) + " (" + team + "):");
        expectBoardAfter(pane, turn, markOf);
        pane.send("Space");
        pane.waitFor("Before turn " + std::to_string(number));
    }
    EXPECT_EQ(opened.number, costliest) << "the view opened at the costliest turn";
    EXPECT_EQ(listedTurns(pane).back().number, turns) << "the list ends with the game";
    // Right at the last turn leaves it selected: Left after it goes back one.
    pane.send("Right");
    pane.send("Left");
    waitForSelected(pane, turns - 1);

    pane.send("q");
    pane.waitUntilGone(ANALYSIS_TITLE);
    pane.waitFor(PLAY_AGAIN_QUESTION);
    pane.choose("No");
    expectGoodbye(pane);
}

TEST_F(AnalysisView, OfAFinishedGameStepsThroughItsTurns) {
    startService();
    analyseAWholeGame(client(TmuxPane::Size{80, 24}), {{80, 24}, true, 13});
}

TEST_F(AnalysisView, FitsASmallTerminalWithoutColours) {
    startService();
    const TmuxPane::Size size{60, 24};
    analyseAWholeGame(client("", withoutColours(dir_), size), {size, false, 13});
}

}  // namespace
}  // namespace karvel::terminal::play
