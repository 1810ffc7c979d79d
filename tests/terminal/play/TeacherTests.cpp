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
constexpr const char* ANALYSIS_TITLE = "With perfect play from the opening: ";
constexpr const char* HINTS_REFUSED = "Hints are only given in games against the AI.";
// The analysis list's rows at 80 x 24: under the board and its heading, above the help line.
constexpr int LIST_ROWS_AT_80X24 = 14;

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

// One line of the analysis list: number, team, jumps, cost and the best turn instead.
struct ListedTurn {
    int number = 0;
    std::string team;
    std::string jumps;
    int cost = 0;
    bool selected = false;
};

std::vector<ListedTurn> listedTurns(const TmuxPane& pane) {
    static const std::regex TURN(
        R"(^ *(\d+)  \((X|O)\)  ((?:[1-8][A-D] to [1-8][A-D])(?: to [1-8][A-D])*(?:, Pass)?) +(\d+)(  \S.*)?$)");
    const std::vector<TmuxPane::StyledLine> styled = pane.styledLines();
    const Lines lines = pane.lines();
    std::vector<ListedTurn> turns;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (std::regex_match(lines[i], m, TURN)) {
            const bool reversed = !styled[i].empty() && styled[i][0].reverse;
            turns.push_back({std::stoi(m[1]), m[2], m[3], std::stoi(m[4]), reversed});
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

// The selected turn once it is `number`.
ListedTurn waitForSelected(const TmuxPane& pane, int number) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::vector<ListedTurn> turns = listedTurns(pane);
        if (const ListedTurn* turn = selectedTurn(turns); turn && turn->number == number) {
            return *turn;
        }
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "turn " << number << " never selected:\n" << pane.screen();
    return {};
}

// The list under the board shows as many turns as its rows hold, in order, with the selected one
// among them: it scrolls only once the game has more turns than rows (every turn takes a piece,
// so a game rarely has more than the 14 rows of the smallest terminal).
void expectListInView(const TmuxPane& pane, int selected, int turns) {
    const std::vector<ListedTurn> listed = listedTurns(pane);
    ASSERT_FALSE(listed.empty()) << pane.screen();
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(std::min(turns, LIST_ROWS_AT_80X24)))
        << pane.screen();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].number, listed.front().number + static_cast<int>(i)) << pane.screen();
    }
    EXPECT_LE(listed.front().number, selected) << pane.screen();
    EXPECT_GE(listed.back().number, selected) << pane.screen();
}

// The board drawn for the selected turn is the board after it: the square its piece left is
// empty, the last landing square holds the team's piece, and both carry the turn's mark.
void expectBoardOfTurn(const TmuxPane& pane, const ListedTurn& turn) {
    static const std::regex SQUARE("[1-8][A-D]");
    std::vector<std::string> squares;
    for (std::sregex_iterator it(turn.jumps.begin(), turn.jumps.end(), SQUARE), end; it != end;
         ++it) {
        squares.push_back(it->str());
    }
    ASSERT_GE(squares.size(), 2U) << turn.jumps;
    const std::vector<Cell> cells = boardCells(pane.styledLines());
    const Cell& left = cells[static_cast<std::size_t>(squareOf(squares.front()))];
    const Cell& landed = cells[static_cast<std::size_t>(squareOf(squares.back()))];
    if (squares.front() != squares.back()) {
        EXPECT_EQ(left.text, " ") << turn.jumps << "\n" << pane.screen();
    }
    EXPECT_EQ(landed.text, turn.team) << turn.jumps << "\n" << pane.screen();
    EXPECT_EQ(left.background, YELLOW) << turn.jumps;
    EXPECT_EQ(landed.background, YELLOW) << turn.jumps;
}

// A whole game against the AI, then its analysis at 80 x 24: the summary, the graph with one
// block for the opening and one per turn, and every turn reached with Right (the list keeping the
// selected one in view) and back with Left, each with its board; any other key returns to the
// play-again question.
TEST_F(Play, TheAnalysisOfAFinishedGameStepsThroughItsTurns) {
    startService();
    const TmuxPane& pane = client(TmuxPane::Size{80, 24});
    startAiGame(pane, "Medium");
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
    EXPECT_TRUE(std::regex_search(
        first,
        std::regex(R"(With perfect play from the opening: (a draw|X wins by \d+|O wins by \d+))")))
        << first;
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(\(X\) lost \d+ points?)"))) << first;
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(\(O\) lost \d+ points?)"))) << first;
    std::smatch graph;
    ASSERT_TRUE(std::regex_search(first, graph, std::regex("Value: (\\S+) \\(X above, O below\\)")))
        << first;

    // The view opens at the costliest turn; Home goes to the first.
    pane.send("Home");
    ListedTurn turn = waitForSelected(pane, 1);
    EXPECT_EQ(turn.team, "X");
    expectBoardOfTurn(pane, turn);
    expectListInView(pane, 1, turns);
    EXPECT_EQ(listedTurns(pane).front().number, 1) << pane.screen();
    for (int number = 2; number <= turns; ++number) {
        pane.send("Right");
        const ListedTurn next = waitForSelected(pane, number);
        EXPECT_EQ(next.team, number % 2 == 1 ? "X" : "O") << pane.screen();
        expectBoardOfTurn(pane, next);
        expectListInView(pane, number, turns);
    }
    EXPECT_EQ(listedTurns(pane).back().number, turns) << "the list ends with the game";
    // One block character (three bytes) for the opening and one for the end of each turn.
    EXPECT_EQ(graph[1].length(), 3U * static_cast<std::size_t>(turns + 1)) << graph[1];
    // Right at the last turn leaves it selected: Left after it goes back one.
    pane.send("Right");
    pane.send("Left");
    expectBoardOfTurn(pane, waitForSelected(pane, turns - 1));

    pane.send("Space");
    pane.waitUntilGone(ANALYSIS_TITLE);
    pane.waitFor(PLAY_AGAIN_QUESTION);
    pane.choose("No");
    expectGoodbye(pane);
}

}  // namespace
}  // namespace karvel::terminal::play
