/*
 * Tests the terminal Display against the scripted screen. Each test queues menu answers, typed
 * lines, position choice indices or keys on the shared scripted::Screen, calls a Display method,
 * then checks the panel text, menus, board marks, key lines and event letters the screen recorded.
 * The fixture resets the screen record and holds one Display per test. State the Display keeps
 * between calls therefore carries across calls within a test: its own team, the last turn, the
 * chosen piece and the previous game's settings. In the position answers, a square's choice index
 * is y*8 + x, as traced in the tests below.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptedScreen.h"
#include "error/EndGameInterrupt.h"
#include "terminal/AnalysisText.h"
#include "terminal/ChoiceLabels.h"
#include "terminal/DisplayText.h"
#include "terminal/Menus.h"
#include "terminal/Screen.h"
#include "terminal/TerminalDisplay.h"

namespace karvel::terminal {
namespace {

using Labels = std::vector<std::string>;

class TerminalDisplay : public ::testing::Test {
protected:
    // The scripted screen is a process-wide static, so each test starts from an empty record with
    // empty answer queues.
    TerminalDisplay() { scripted::screen() = scripted::Screen{}; }

    static scripted::Screen& screen() { return scripted::screen(); }
    // Replaces the whole menu queue, so answers left over from an earlier call are dropped.
    static void answerMenus(std::initializer_list<std::string> answers) {
        screen().menuAnswers.assign(answers);
    }

    Display display;
};

// A 36-character id the display accepts as valid; other tests derive a refused or reformatted id
// from it.
constexpr const char* VALID_ID = "0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a90";

TEST_F(TerminalDisplay, GameStartFollowsTheAnswers) {
    const struct {
        std::initializer_list<std::string> answers;
        std::optional<StartChoice> expected;
    } cases[] = {
        {{"Join"}, StartChoice::JOIN},
        {{"Create", "AI"}, StartChoice::AI},
        {{"Create", "Human"}, StartChoice::CREATE},
    };
    // "Create" leads to a second menu, AI or Human, which picks between AI and CREATE. "Join" ends
    // after the first menu.
    for (const auto& c : cases) {
        answerMenus(c.answers);
        EXPECT_EQ(display.getGameStart({}), c.expected);
    }
}

// The board first puts the display in the play panel. Asking the start question must switch to the
// creation panel and empty the play text.
TEST_F(TerminalDisplay, GameStartAsksInTheCreationPanel) {
    display.showBoard(1, true, 1, Grid{});
    answerMenus({"Create", "AI"});
    display.getGameStart({});
    EXPECT_EQ(screen().mode, CREATION_MODE);
    EXPECT_EQ(screen().createText, "Play against an AI or Human opponent?\n");
    EXPECT_EQ(screen().menusShown,
              (std::vector<Labels>{{"Create", "Join", "Watch"}, {"AI", "Human"}}));
    EXPECT_EQ(screen().playText, "") << "the play text is cleared before the switch";
}

TEST_F(TerminalDisplay, GameStartAfterAnInterruptedGameAsksOnACleanCreationPanel) {
    // The side question leaves its text in the creation panel. The start question must replace it
    // with its own question rather than add to it.
    answerMenus({"X (Goes first)", "Join"});
    display.getTeamChoice();
    display.showBoard(2, true, 1, Grid{});
    display.getGameStart({});
    EXPECT_EQ(screen().textAtMenus.back(), "Would you like to create or join a game?\n");
}

TEST_F(TerminalDisplay, GameStartRepaintsTheWholeScreenFirst) {
    answerMenus({"Join"});
    display.getGameStart({});
    EXPECT_EQ(screen().repaints, 1);
}

// Resume is appended last but highlighted first when the game can be resumed.
TEST_F(TerminalDisplay, ResumeIsOfferedOnlyForAGameThatCanBeResumed) {
    const struct {
        bool resumable;
        std::initializer_list<std::string> answers;
        Labels firstMenu;
        std::optional<StartChoice> expected;
    } cases[] = {
        {false, {"Join"}, {"Create", "Join", "Watch"}, StartChoice::JOIN},
        {true, {"Resume"}, {"Create", "Join", "Watch", "Resume"}, StartChoice::RESUME},
        {true, {"Join"}, {"Create", "Join", "Watch", "Resume"}, StartChoice::JOIN},
        {true, {"Create", "Human"}, {"Create", "Join", "Watch", "Resume"}, StartChoice::CREATE},
        {false, {"Watch"}, {"Create", "Join", "Watch"}, StartChoice::WATCH},
    };
    for (const auto& c : cases) {
        // The screen's logs accumulate across calls, so they are cleared to make front() this
        // case's first menu.
        screen().menusShown.clear();
        screen().highlightedAtMenus.clear();
        answerMenus(c.answers);
        EXPECT_EQ(display.getGameStart({c.resumable, std::nullopt}), c.expected);
        EXPECT_EQ(screen().menusShown.front(), c.firstMenu);
        EXPECT_EQ(screen().highlightedAtMenus.front(), c.resumable ? "Resume" : "Create")
            << "what the player most likely wants comes first";
    }
    // Esc raises EndGameInterrupt even when Resume is offered.
    answerMenus({"Esc"});
    EXPECT_THROW(display.getGameStart({true, std::nullopt}), error::EndGameInterrupt);
}

TEST_F(TerminalDisplay, TheFailedRequestIsShownUnderTheFirstStartMenuOnly) {
    const struct {
        BrokenOff::Why why;
        const char* text;
        const char* note;
    } cases[] = {
        {BrokenOff::Why::CONNECTION_LOST, "Failed to connect on localhost:8443",
         "Connection lost: Failed to connect on localhost:8443"},
        {BrokenOff::Why::STILL_UNREACHABLE, "Failed to connect on localhost:8443",
         "Still unreachable: Failed to connect on localhost:8443"},
        {BrokenOff::Why::REFUSED, "The game already has two players",
         "The game already has two players"},
    };
    // The note sits only under the Create/Join menu; the AI/Human menu that follows has an empty
    // note. Connection-lost and still-unreachable notes get a prefix, while a refusal shows its
    // text as is.
    for (const auto& c : cases) {
        screen().notesAtMenus.clear();
        screen().textAtMenus.clear();
        answerMenus({"Create", "AI"});
        display.getGameStart({true, BrokenOff{c.why, c.text}});
        EXPECT_EQ(screen().notesAtMenus, (Labels{c.note, ""}));
        EXPECT_EQ(screen().textAtMenus.front(), "Would you like to create or join a game?\n")
            << "the question's own text is unchanged";
    }

    screen().notesAtMenus.clear();
    answerMenus({"Join"});
    // The second argument is the broken-off request, and nullopt means no request failed.
    display.getGameStart({true, std::nullopt});
    EXPECT_EQ(screen().notesAtMenus, (Labels{""})) << "no reason without a failed request";
}

TEST_F(TerminalDisplay, EscAtEitherStartMenuLeavesTheGame) {
    for (const auto& answers : {std::initializer_list<std::string>{"Esc"}, {"Create", "Esc"}}) {
        answerMenus(answers);
        EXPECT_THROW(display.getGameStart({}), error::EndGameInterrupt);
    }
}

// The three labels map to levels 0, 1 and 2. Three questions leave only one "Difficulty:" line, so
// each question replaces the panel text.
TEST_F(TerminalDisplay, AiLevels) {
    answerMenus({"Easy", "Medium", "Hard"});
    EXPECT_EQ(display.getAiLevel(), 0);
    EXPECT_EQ(display.getAiLevel(), 1);
    EXPECT_EQ(display.getAiLevel(), 2);
    EXPECT_EQ(screen().createText, "Difficulty:\n");
}

TEST_F(TerminalDisplay, EscAtTheAiLevelIsAPlainBadInputFailure) {
    answerMenus({"Esc"});
    // The Error handler comes first, so an Error record fails the test even if it derives from
    // std::runtime_error.
    try {
        display.getAiLevel();
        FAIL() << "no failure";
    } catch (const common::errors::Error&) {
        FAIL() << "must not be an Error record";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Bad Input");
    }
}

// X is team 2 and O is team 1; Esc does not interrupt here but gives 2.
TEST_F(TerminalDisplay, TeamChoice) {
    answerMenus({"X (Goes first)", "O (Goes second)", "Esc"});
    EXPECT_EQ(display.getTeamChoice(), 2);
    EXPECT_EQ(display.getTeamChoice(), 1);
    EXPECT_EQ(display.getTeamChoice(), 2) << "Esc picks the side that goes first";
    EXPECT_EQ(screen().createText, "Which team would you like to play as?\n");
}

TEST_F(TerminalDisplay, InviteAddsTheJoinCodeUnderTheSideQuestion) {
    answerMenus({"X (Goes first)"});
    display.getTeamChoice();
    display.invite(VALID_ID);
    EXPECT_EQ(screen().createText, std::string("Which team would you like to play as?\n") +
                                       "Join code: \"" + VALID_ID + "\"\n");
}

// The accepted line is trimmed, unquoted and lowercased, so the third typed line yields VALID_ID.
// The empty first line is refused too, but it leaves no text once the second refusal replaces it.
// "not-an-id" gives the 9 in the reason.
TEST_F(TerminalDisplay, GameIdIsAskedAgainWithTheReasonUntilValid) {
    std::string upper = VALID_ID;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    screen().typedLines.assign({"", "not-an-id", " \"" + upper + "\" "});
    EXPECT_EQ(display.getGameId(), VALID_ID);
    EXPECT_EQ(screen().createText,
              "Please enter the game id:\n\n"
              "\"not-an-id\" Invalid game id, please try again:\n"
              "A game id has 36 characters; this one has 9.\n")
        << "only the last refusal stays, with its reason";
}

// A nullopt typed line is Esc.
TEST_F(TerminalDisplay, EscOnTheGameIdLineLeavesTheGame) {
    screen().typedLines.assign({std::nullopt});
    EXPECT_THROW(display.getGameId(), error::EndGameInterrupt);
}

// Only the label "Yes" gives true; "No" and Esc both give false.
TEST_F(TerminalDisplay, PlayAgainOnlyOnYes) {
    answerMenus({"Yes", "No", "Esc"});
    EXPECT_TRUE(display.playAgain());
    EXPECT_FALSE(display.playAgain());
    EXPECT_FALSE(display.playAgain());
    EXPECT_EQ(screen().createText, "Would you like to play again:\n");
}

// Answer 7 is x 7, y 0 (0*8 + 7), so the second piece is chosen. Labels put the number x+1 before
// the letter for y, so {0,1} is "1B" and {7,0} is "8A".
TEST_F(TerminalDisplay, PiecesToMoveAreListedUnderTheStatusLine) {
    display.showBoard(2, true, 1, Grid{});
    screen().positionAnswers.assign({7});
    const auto chosen = display.requestNextMoveFrom(2, {Position{0, 1}, Position{7, 0}});
    EXPECT_EQ(chosen, (Position{7, 0}));
    EXPECT_EQ(screen().menusShown.back(), (Labels{"1B", "8A"}));
    EXPECT_EQ(screen().playText,
              "Your Move (X).\nPlease select the next move:\n"
              "The following pieces are available to move:\n");
}

// Answer 25 is 3*8 + 1, the square {1,3}. With no board shown first, the play text holds only the
// landing line.
TEST_F(TerminalDisplay, LandingSquares) {
    screen().positionAnswers.assign({25});
    EXPECT_EQ(display.requestNextMoveTo(1, {Position{1, 1}, Position{1, 3}}), (Position{1, 3}));
    EXPECT_EQ(screen().playText, "The following moves are available:\n");
}

// Choice 33 is answered as Esc here.
TEST_F(TerminalDisplay, PositionMenuEscLeavesTheGame) {
    screen().positionAnswers.assign({33});
    EXPECT_THROW(display.requestNextMoveTo(1, {Position{1, 1}}), error::EndGameInterrupt);
}

// With no items, answer 0 gives no square.
TEST_F(TerminalDisplay, EnterOnAnEmptyPositionMenuGivesNothing) {
    screen().positionAnswers.assign({0});
    EXPECT_EQ(display.requestNextMoveFrom(1, {}), std::nullopt);
}

TEST_F(TerminalDisplay, FollowUpMoveOrPass) {
    const Position from{2, 1};
    // 25 picks {1,3}, and 32 picks the appended "Pass" item. Note that the prompt writes the from
    // square letter first ("B3" for x 2, y 1), while labels put the number first.
    screen().positionAnswers.assign({25, 32});
    EXPECT_EQ(display.requestFollowUpMove(2, from, {Position{1, 0}, Position{1, 3}}),
              (Move{from, Position{1, 3}}));
    EXPECT_EQ(screen().menusShown.back(), (Labels{"2A", "2D", "Pass"}));
    EXPECT_EQ(screen().playText, "(X) has a follow-up move for Position \"B3\":\n");
    EXPECT_EQ(display.requestFollowUpMove(2, from, {Position{1, 3}}), std::nullopt);
    // The player is X (team 2), so after Pass the panel waits for O.
    EXPECT_EQ(screen().playText, "Waiting for opponent (O) to move.\n")
        << "after Pass the question no longer applies";
}

// Row y of the grid is drawn as a run of 8 symbols: team 1 shows as O and team 2 as X.
TEST_F(TerminalDisplay, BoardStatusLineAndOwnTeam) {
    Grid grid{};
    grid[1].fill(1);
    grid[2].fill(2);
    // State 0 means waiting for a second player, and `me` stays 0.
    display.showBoard(1, false, 0, grid);
    EXPECT_EQ(screen().playText, "Waiting for opponent to join.\n");
    EXPECT_EQ(display.me, 0);
    EXPECT_EQ(screen().boardDrawn, std::string(8, ' ') + std::string(8, 'O') + std::string(8, 'X') +
                                       std::string(8, ' '));

    // In state 1 with the turn, `me` becomes the current player, 2. When the opponent (1) is to
    // move, `me` keeps 2.
    display.showBoard(2, true, 1, grid);
    EXPECT_EQ(screen().playText, "Your Move (X).\n");
    EXPECT_EQ(display.me, 2);

    display.showBoard(1, false, 1, grid);
    EXPECT_EQ(screen().playText, "Waiting for opponent (O) to move.\n");
    EXPECT_EQ(display.me, 2);

    // State 2 reads as game over whether or not it is our turn.
    for (const bool mine : {true, false}) {
        display.showBoard(2, mine, 2, grid);
        EXPECT_EQ(screen().playText, "The game is over.\n") << "nobody is to move";
    }
}

// Coordinates print as (x, y) straight from the Move, with no letters. Team 1 is named O.
TEST_F(TerminalDisplay, LastMoveIsWrittenInZeroBasedCoordinates) {
    display.showBoard(2, false, 1, Grid{});
    display.showLastMove(1, Move{Position{3, 1}, Position{1, 3}});
    EXPECT_EQ(screen().playText,
              "Waiting for opponent (X) to move.\nO moved\n  from (3, 1)\n  to   (1, 3)\n");
}

// The marks of a board as text, row "A" first: "." none, "l" last turn, "t" target, "c" choice,
// "h" hint, "i" island.
std::string marksText(const BoardMarks& marks) {
    // Each mark's integer value indexes the letter string, so the letters must follow SquareMark's
    // order. "p" and "b" are the played and best marks of the analysis boards.
    std::string text;
    for (const SquareMark mark : marks) {
        text += ".ltchipb"[static_cast<int>(mark)];
    }
    return text;
}

TEST_F(TerminalDisplay, TheLastTurnIsMarkedOnEveryBoardUntilTakenAway) {
    Grid grid{};
    grid[0][2] = 1;
    // Left {0,1}, landed {2,0} and taken {1,0} give indices 8, 2 and 1 in the row-major marks.
    // That is ".ll....." for row A and "l" at the start of row B.
    display.markLastTurn(TurnSquares{{{0, 1}}, {{2, 0}}, {{1, 0}}});
    display.showBoard(2, true, 1, grid);
    EXPECT_EQ(marksText(screen().marksDrawn),
              ".ll....."
              "l......."
              "........"
              "........");
    display.showBoard(2, true, 1, grid);
    EXPECT_EQ(marksText(screen().marksDrawn).find('l'), 1U) << "kept on the next board";
    // Empty turn squares clear the marks for every later board.
    display.markLastTurn({});
    display.showBoard(1, false, 1, grid);
    EXPECT_EQ(marksText(screen().marksDrawn), std::string(32, '.'));
}

TEST_F(TerminalDisplay, TheMenusHighlightIsMarkedOnTheBoard) {
    // X on C1 and C3 facing O on B2 and B4.
    Grid grid{};
    grid[1][1] = 1;
    grid[1][3] = 1;
    grid[2][0] = 2;
    grid[2][2] = 2;
    // Last-turn squares {5,3}, {3,1} and {4,2} sit at indices 29, 11 and 20, the "l" marks in
    // every expected board below.
    display.markLastTurn(TurnSquares{{{5, 3}}, {{3, 1}}, {{4, 2}}});
    display.showBoard(2, true, 1, grid);
    const std::string lastTurnOnly = marksText(screen().marksDrawn);

    // 18 picks {2,2} (2*8 + 2), 4 picks {4,0} as the landing, and 32 passes the follow-up.
    screen().positionAnswers.assign({18, 4, 32});
    display.requestNextMoveFrom(2, {Position{0, 2}, Position{2, 2}});
    display.requestNextMoveTo(2, {Position{0, 0}, Position{4, 0}});
    display.requestFollowUpMove(2, Position{4, 0}, {Position{6, 2}});

    const std::vector<std::vector<std::string>> expected{
        // The piece menu: each piece with the squares it can land on.
        {"..t....."
         "...l...."
         "c...l..."
         ".....l..",
         "t...t..."
         "...l...."
         "..c.l..."
         ".....l.."},
        // The landing menu: the chosen piece with each landing square in turn.
        {"t......."
         "...l...."
         "..c.l..."
         ".....l..",
         "....t..."
         "...l...."
         "..c.l..."
         ".....l.."},
        // The follow-up: the piece that jumped with its landing square, then "Pass" alone.
        {"....c..."
         "...l...."
         "....l.t."
         ".....l..",
         "....c..."
         "...l...."
         "....l..."
         ".....l.."},
    };
    // One marks list per position menu, holding one entry for each highlighted item.
    ASSERT_EQ(screen().marksAtHighlights.size(), expected.size());
    for (std::size_t menu = 0; menu < expected.size(); ++menu) {
        std::vector<std::string> seen;
        for (const BoardMarks& marks : screen().marksAtHighlights[menu]) {
            seen.push_back(marksText(marks));
        }
        EXPECT_EQ(seen, expected[menu]) << "menu " << menu;
    }
    // Once the menus are answered, only the last turn's marks remain.
    EXPECT_EQ(marksText(screen().marksDrawn), lastTurnOnly) << "the choice goes with the menu";
}

TEST_F(TerminalDisplay, FinalScreen) {
    const struct {
        std::int32_t me;
        Scores scores;
        std::string text;
    } cases[] = {
        {1, {{2, 5}, {1, 5}}, "Tie game.\n(X): 5 points\n(O): 5 points\n"},
        {1, {{2, 9}, {1, 3}}, "Opponent (X) is the winner!\n(X): 9 points\n(O): 3 points\n"},
        {1, {{2, 3}, {1, 1}}, "Opponent (X) is the winner!\n(X): 3 points\n(O): 1 points\n"},
        {2, {{2, 9}, {1, 3}}, "You (X) are the winner!\n(X): 9 points\n(O): 3 points\n"},
        {2, {{2, 0}, {1, 7}}, "Opponent (O) is the winner!\n(X): 0 points\n(O): 7 points\n"},
        {0, {{2, 0}, {1, 7}}, "Opponent (O) is the winner!\n(X): 0 points\n(O): 7 points\n"},
    };
    for (const auto& c : cases) {
        display.me = c.me;
        // No keys are scripted, so each result screen's single wait gets a blank and ends.
        const int keysBefore = screen().keysWaited;
        display.endGame(c.scores, Grid{}, GameEnd{});
        EXPECT_EQ(screen().playText,
                  c.text + "(X) islands: none\n(O) islands: none\n\nPress any key\n");
        EXPECT_EQ(screen().keysWaited, keysBefore + 1);
    }
}

TEST_F(TerminalDisplay, FinalScreenSaysWhyTheGameEndedAndMarksTheIslands) {
    Grid grid{};
    grid[0][0] = 2;  // A1: an X island of one
    grid[3][6] = 2;  // D7 and D8: an X island of two
    grid[3][7] = 2;
    grid[1][4] = 1;  // B5 and C6 touch: no island for either side
    grid[2][5] = 2;
    // The islands shown and marked come from GameEnd, not from the grid. The B5 and C6 pieces
    // therefore appear nowhere. Squares print number first, so {6,3} is "7D" and marks index 30.
    const GameEnd stuck{
        .stuckTeam = 1,
        .opponentLeft = false,
        .islands = {{2, {Position{0, 0}}, 1}, {2, {Position{6, 3}, Position{7, 3}}, 3}}};
    display.me = 2;
    display.endGame({{2, 4}, {1, 0}}, grid, stuck);
    EXPECT_EQ(screen().playText,
              "(O) has no jump left, so the game is over.\n"
              "You (X) are the winner!\n(X): 4 points\n(O): 0 points\n"
              "(X) islands: 1A (1 point), 7D 8D (3 points)\n(O) islands: none\n\nPress any key\n");
    EXPECT_EQ(marksText(screen().marksDrawn),
              "i......."
              "........"
              "........"
              "......ii");

    // A left opponent opens the text with that line; stuckTeam 0 gives no stuck line.
    display.endGame({{2, 4}, {1, 0}}, grid,
                    GameEnd{.stuckTeam = 0, .opponentLeft = true, .islands = stuck.islands});
    EXPECT_TRUE(screen().playText.starts_with("Your opponent left the game.\nYou (X) are the"))
        << screen().playText;
}

// Keys typed before a question (while waiting, say) never answer it: each question drops them
// first, before any of its text shows, and not again before it reads the answer.
TEST_F(TerminalDisplay, EveryQuestionDropsTheTypeAheadBeforeItShows) {
    // Each case asks one question with every queue filled, so whichever input the question uses is
    // there.
    const struct {
        const char* name;
        std::function<void(Display&)> ask;
        std::initializer_list<std::string> answers;
    } cases[] = {
        {"start", [](Display& d) { d.getGameStart({}); }, {"Join"}},
        {"level", [](Display& d) { d.getAiLevel(); }, {"Easy"}},
        {"side", [](Display& d) { d.getTeamChoice(); }, {"X (Goes first)"}},
        {"play again", [](Display& d) { d.playAgain(); }, {"Yes"}},
        {"game id", [](Display& d) { d.getGameId(); }, {}},
        {"piece",
         [](Display& d) {
             d.requestNextMoveFrom(2, {Position{0, 2}});
         },
         {}},
        {"landing",
         [](Display& d) {
             d.requestNextMoveTo(2, {Position{0, 0}});
         },
         {}},
        {"follow-up",
         [](Display& d) {
             d.requestFollowUpMove(2, Position{0, 2}, {});
         },
         {}},
        {"result",
         [](Display& d) {
             d.endGame({{2, 1}, {1, 0}}, Grid{}, GameEnd{});
         },
         {}},
    };
    for (const auto& c : cases) {
        answerMenus(c.answers);
        screen().typedLines.assign({VALID_ID});
        // 16 is the square {0,2}, used by the position questions.
        screen().positionAnswers.assign({16});
        screen().events.clear();
        c.ask(display);
        const std::string& events = screen().events;
        // The first event must be the drop, exactly one drop is allowed, and at least one menu,
        // line read or key wait must follow.
        EXPECT_EQ(events.front(), 'd') << c.name << ": " << events;
        EXPECT_EQ(std::count(events.begin(), events.end(), 'd'), 1) << c.name << ": " << events;
        EXPECT_NE(events.find_first_of("mlk"), std::string::npos) << c.name << ": " << events;
    }
}

// "h" in each move question asks for the hint on that question, shows its line under the menu
// and marks its square until the question is answered; the answer is the menu's.
TEST_F(TerminalDisplay, AHintShowsItsLineAndMarksItsSquareUntilTheAnswer) {
    // X on C1 and C3 facing O on B2 and B4.
    Grid grid{};
    // Same layout as the marks test: X at grid row 2, columns 0 and 2, O at row 1, columns 1 and
    // 3.
    grid[1][1] = 1;
    grid[1][3] = 1;
    grid[2][0] = 2;
    grid[2][2] = 2;
    std::vector<std::optional<Position>> asked;
    // The hint callback records the piece it was asked about and always answers the same line with
    // square {2,2}, index 18 in the marks.
    display.attachTeacher(Teacher{[&asked](const std::optional<Position>& piece) {
                                      asked.push_back(piece);
                                      return HintLine{"Hint: 3C keeps a draw", Position{2, 2}};
                                  },
                                  {}});
    display.showBoard(2, true, 1, grid);
    screen().pressesOfferedKeys = true;
    const struct {
        const char* name;
        std::function<void(Display&)> ask;
        std::optional<Position> piece;
    } cases[] = {
        {"piece",
         [](Display& d) {
             d.requestNextMoveFrom(2, {{0, 2}, {2, 2}});
         },
         std::nullopt},
        {"landing",
         [](Display& d) {
             d.requestNextMoveTo(2, {{2, 0}, {4, 0}});
         },
         Position{0, 2}},
        {"follow-up",
         [](Display& d) {
             d.requestFollowUpMove(2, {2, 2}, {{0, 0}});
         },
         Position{2, 2}},
    };
    // The cases share one Display. The landing question is asked about {0,2}, the piece the
    // previous case's answer 16 chose, and the follow-up about its from square.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen().positionAnswers.assign({16});
        asked.clear();
        c.ask(display);
        EXPECT_EQ(asked, std::vector<std::optional<Position>>{c.piece});
        EXPECT_EQ(screen().offeredAtMenus.back(),
                  std::vector<std::string>{"h: Hint: 3C keeps a draw"});
        // The hint's square on top of the highlight's marks, which stay.
        std::string expected = marksText(screen().marksAtHighlights.back().back());
        expected[18] = 'h';
        EXPECT_EQ(marksText(screen().marksAfterOffered), expected);
        EXPECT_EQ(marksText(screen().marksDrawn).find('h'), std::string::npos)
            << "the mark goes with the answer";
    }
}

// No Teacher is attached, so the hint and analysis callbacks are empty and the menus press
// nothing.
TEST_F(TerminalDisplay, WithoutATeacherNoQuestionOffersTheNewKeys) {
    display.showBoard(2, true, 1, Grid{});
    screen().pressesOfferedKeys = true;
    screen().positionAnswers.assign({16});
    display.requestNextMoveFrom(2, {{0, 2}});
    answerMenus({"No"});
    EXPECT_FALSE(display.playAgain());
    EXPECT_EQ(screen().offeredAtMenus, (std::vector<std::vector<std::string>>{{}, {}}));
}

// A legal game of two turns: X 1C-1A keeps the draw; O 2B-4D costs 2 (2B-2D keeps it).
GameAnalysis twoTurnGame() {
    const auto step = [](Piece team, Position from, Position to) {
        return GameStep{team, Move{from, to}};
    };
    // Turn 2's reply carries cost 2 and one better step, 1B-3B in zero-based (1,1)->(1,3), written
    // "2B to 2D" on the page.
    return analyseReply(
        AnalysisReply{0,
                      {{step(2, {0, 2}, {0, 0}), 0, 0, {}},
                       {step(1, {1, 1}, {3, 3}), 0, 2, {step(1, {1, 1}, {1, 3})}}}});
}

TEST_F(TerminalDisplay, TheAnalysisOpensAtPlayAgainAndAFailureIsTheNote) {
    // The outcomes are made in the loop: a table holding them trips GCC 12's -O3
    // -Wmaybe-uninitialized.
    const struct {
        bool analysed;
        const char* failure;
        const char* note;
        std::size_t shown;
    } cases[] = {
        {true, "", "a: ", 1},
        {false, "No analysis: Game not found", "a: No analysis: Game not found", 0},
    };
    // Each case starts from a fresh screen but keeps the fixture's Display, re-attaching a Teacher
    // that answers this case's outcome.
    for (const auto& c : cases) {
        screen() = scripted::Screen{};
        AnalysisOutcome outcome;
        if (c.analysed) {
            outcome.analysis = twoTurnGame();
        }
        outcome.failure = c.failure;
        display.attachTeacher(Teacher{{}, [outcome] { return outcome; }});
        screen().pressesOfferedKeys = true;
        answerMenus({"Yes"});
        EXPECT_TRUE(display.playAgain()) << "the menu still answers";
        // A successful analysis gives the note "a: " with nothing after it and shows one page. A
        // failure puts its text in the note and shows none.
        EXPECT_EQ(screen().offeredAtMenus.back(), std::vector<std::string>{std::string(c.note)});
        EXPECT_EQ(screen().analysesShown.size(), c.shown);
    }
}

TEST_F(TerminalDisplay, TheAnalysisPageListsTurnsCostsAndLosses) {
    const AnalysisPage page = analysisPage(twoTurnGame());
    // The chart's bar rises on the X side by 2 at turn 2.
    EXPECT_EQ(page.chart, (Labels{"X+2 ┤  █", "    │  █", "  0 ┼───", "    │   ", "O+2 ┤   "}));
    EXPECT_EQ(page.losses, "Cost of mistakes: X 0, O 2 (worst turn 2)");
    EXPECT_EQ(page.heading, "  #  Side Jumps    Cost  Best instead");
    ASSERT_EQ(page.entries.size(), 3U);
    // `costliest` indexes entries, which begin with the opening, so 2 is O's turn.
    EXPECT_EQ(page.costliest, 2U) << "the view opens at O's costly turn";
    EXPECT_EQ(page.entries[0].line, "     The opening");
    EXPECT_EQ(page.entries[1].line, "  1  (X)  1C to 1A    0");
    EXPECT_EQ(page.entries[2].line, "  2  (O)  2B to 4D    2  2B to 2D");
}

// Each entry's boards: the position the player faced with the turn played and the best jump
// marked apart, and the position after it with the turn alone; the opening has one board.
TEST_F(TerminalDisplay, TheAnalysisShowsThePositionFacedAndThePositionAfter) {
    const AnalysisPage page = analysisPage(twoTurnGame());
    const AnalysisEntry& opening = page.entries[0];
    EXPECT_EQ(opening.faced.caption, "The opening:");
    EXPECT_EQ(opening.faced.value, "Perfect play from here: a draw");
    // Rows B and C of the opening board, characters 8 to 23, hold the pieces.
    EXPECT_EQ(opening.faced.board.substr(8, 16), "OOOOOOOOXXXXXXXX");
    EXPECT_FALSE(opening.after.has_value());

    const AnalysisEntry& costly = page.entries[2];
    EXPECT_EQ(costly.faced.caption, "Before turn 2 (O):");
    EXPECT_EQ(costly.faced.legend,
              (std::vector<std::pair<SquareMark, std::string>>{{SquareMark::PLAYED, "played"},
                                                               {SquareMark::BEST, "best"}}));
    EXPECT_EQ(costly.faced.value, "Perfect play from here: a draw");
    // Row B after X's jump has lost the piece at x 0.
    EXPECT_EQ(costly.faced.board.substr(8, 8), " OOOOOOO") << "X's jump took 1B";
    // The best jump 2B-2D over the played 2B-4D (which took 3C); the later mark wins on 2B.
    EXPECT_EQ(marksText(costly.faced.marks),
              "........"
              ".b......"
              "..p....."
              ".b.p....");
    ASSERT_TRUE(costly.after.has_value());
    EXPECT_EQ(costly.after->caption, "After turn 2 (O):");
    EXPECT_EQ(costly.after->value, "Perfect play from here: X wins by 2");
    // After O's jump, row B has also lost x 1, where O's piece left.
    EXPECT_EQ(costly.after->board.substr(8, 8), "  OOOOOO");
    EXPECT_EQ(marksText(costly.after->marks),
              "........"
              ".p......"
              "..p....."
              "...p....");
    EXPECT_EQ(page.entries[1].faced.legend.size(), 1U) << "a perfect turn has no best mark";
}

TEST_F(TerminalDisplay, TheKeyLineNamesTheKeysOfEachScreenAndGoesBackAfter) {
    const std::string always = "(r) Rules | (esc) Quit";
    // The third Teacher callback is read at each question, so flipping aiGame between questions
    // changes which keys are offered.
    bool aiGame = true;
    display.attachTeacher(Teacher{[](const std::optional<Position>&) { return HintLine{}; },
                                  [] {
                                      return AnalysisOutcome{twoTurnGame(), ""};
                                  },
                                  [&aiGame] { return aiGame; }});
    display.showBoard(2, true, 1, Grid{});
    // 8 is {0,1}, the only square offered to each of the four position questions.
    screen().positionAnswers.assign({8, 8, 8, 8});
    display.requestNextMoveFrom(2, {Position{0, 1}});
    display.requestNextMoveTo(2, {Position{0, 1}});
    aiGame = false;
    display.requestNextMoveFrom(1, {Position{0, 1}});
    display.requestNextMoveTo(1, {Position{0, 1}});
    answerMenus({"No"});
    display.playAgain();
    display.endGame({{2, 0}, {1, 0}}, Grid{}, GameEnd{});
    // With an AI opponent the piece menu adds Hint, and the landing menu adds Back as well.
    // Without one, Hint goes. Play-again adds Analysis.
    EXPECT_EQ(screen().keyLinesAtMenus, (Labels{
                                            always + " | (h) Hint",
                                            always + " | (h) Hint | (bksp) Back",
                                            always,
                                            always + " | (bksp) Back",
                                            always + " | (a) Analysis",
                                        }));
    // The result screen's key wait offers Analysis. Once the display is done, the key line is back
    // to its base form.
    EXPECT_EQ(screen().keyLinesAtKeys, (Labels{always + " | (a) Analysis"})) << "the result";
    EXPECT_EQ(screen().keyLine, always);
}

TEST_F(TerminalDisplay, AOnTheResultScreenShowsTheAnalysisAndComesBack) {
    int asked = 0;
    display.attachTeacher(Teacher{{}, [&asked] {
                                      // The first analysis succeeds and the second fails, to check
                                      // both paths at the result screen.
                                      ++asked;
                                      return asked == 1 ? AnalysisOutcome{twoTurnGame(), ""}
                                                        : AnalysisOutcome{std::nullopt,
                                                                          "No analysis: busy"};
                                  }});
    screen().keysPressed.assign({'a', 'a', 'q'});
    display.endGame({{2, 0}, {1, 0}}, Grid{}, GameEnd{});
    // Each "a" asks again, but only the successful one shows a page. The failure's text is written
    // under "Press any key", and "q" leaves.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(screen().analysesShown.size(), 1U);
    EXPECT_EQ(screen().keysWaited, 3) << "only a key other than \"a\" leaves the result";
    EXPECT_NE(screen().playText.find("Press any key\nNo analysis: busy\n"), std::string::npos)
        << screen().playText;
}

TEST_F(TerminalDisplay, ARefusedIdStaysOnTheLineWithTheCursorOnTheWrongCharacter) {
    // `slip` differs from VALID_ID only in its last character, index 35.
    const std::string slip = "0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a9g";
    screen().typedLines.assign({slip, VALID_ID});
    EXPECT_EQ(display.getGameId(), VALID_ID);
    ASSERT_EQ(screen().lineStarts.size(), 2U);
    // The first attempt starts empty. The refused line comes back as the next start, with the
    // cursor on the character that broke it.
    EXPECT_EQ(screen().lineStarts[0].text, "");
    EXPECT_EQ(screen().lineStarts[1].text, slip);
    EXPECT_EQ(screen().lineStarts[1].cursor, 35U);

    // Refused by the service: asked again with the id on the line and the service's words under
    // it; Up recalls it on a later line too.
    display.refuseGameId("No game has this id");
    screen().typedLines.assign({VALID_ID});
    EXPECT_EQ(display.getGameId(), VALID_ID);
    EXPECT_EQ(screen().lineStarts[2].text, VALID_ID);
    EXPECT_EQ(screen().lineStarts[2].cursor, std::string(VALID_ID).size());
    EXPECT_EQ(screen().createText, "Please enter the game id:\n\nNo game has this id\n");
    screen().typedLines.assign({VALID_ID});
    display.getGameId();
    // `earlier` holds the last id for recall, while the line itself starts empty again.
    EXPECT_EQ(screen().lineStarts[3].text, "") << "the service's words are for one attempt";
    EXPECT_EQ(screen().lineStarts[3].earlier, VALID_ID);
    EXPECT_EQ(screen().createText, "Please enter the game id:\n\n");
}

TEST_F(TerminalDisplay, BackFromTheLandingSquaresAsksForThePieceAgainWithItHighlighted) {
    Grid grid{};
    grid[1][1] = 1;
    grid[2][0] = 2;
    grid[2][2] = 2;
    display.showBoard(2, true, 1, grid);
    // choice({2,2}) picks the piece, BACK_CHOICE leaves the landing menu, then {0,2} is picked in
    // the repeated piece menu.
    screen().positionAnswers.assign({choice({2, 2}), BACK_CHOICE, choice({0, 2})});
    EXPECT_EQ(display.requestNextMoveFrom(2, {Position{0, 2}, Position{2, 2}}), (Position{2, 2}));
    EXPECT_THROW(display.requestNextMoveTo(2, {Position{0, 0}}), ChooseAnotherPiece);
    EXPECT_EQ(display.requestNextMoveFrom(2, {Position{0, 2}, Position{2, 2}}), (Position{0, 2}));
    // The first piece menu starts at its first item with no Back, and the landing menu allows
    // Back. The repeated piece menu starts on the piece chosen before.
    EXPECT_EQ(screen().positionMenuStarts, (std::vector<std::pair<int, bool>>{
                                               {-1, false}, {-1, true}, {choice({2, 2}), false}}));
    EXPECT_EQ(screen().playText,
              "Your Move (X).\nPlease select the next move:\n"
              "The following pieces are available to move:\n");
    // A later turn starts from the first piece again.
    display.showBoard(2, true, 1, grid);
    screen().positionAnswers.assign({choice({0, 2})});
    display.requestNextMoveFrom(2, {Position{0, 2}, Position{2, 2}});
    EXPECT_EQ(screen().positionMenuStarts.back().first, -1);
}

TEST_F(TerminalDisplay, PlayAgainOffersTheSameSettingsFirst) {
    const struct {
        Labels setUp;  // the answers that set up the first game
        std::function<void(Display&)> ask;
        std::string same;
    } cases[] = {
        {{"Create", "AI", "Hard", "O (Goes second)"},
         [](Display& d) {
             d.getGameStart({});
             d.getAiLevel();
             d.getTeamChoice();
         },
         "Same again (Hard, as O)"},
        {{"Create", "Human", "X (Goes first)"},
         [](Display& d) {
             d.getGameStart({});
             d.getTeamChoice();
         },
         "Same again (vs a person, as X)"},
    };
    for (const auto& c : cases) {
        // Each case builds a fresh Display on a fresh screen, so the earlier case's settings are
        // not kept.
        screen() = scripted::Screen{};
        Display fresh;
        screen().menuAnswers.assign(c.setUp.begin(), c.setUp.end());
        c.ask(fresh);
        const std::size_t menus = screen().menusShown.size();
        answerMenus({c.same});
        EXPECT_TRUE(fresh.playAgain());
        // The "Same again" item leads the menu and is highlighted, and its label names the
        // remembered level or opponent and side.
        EXPECT_EQ(screen().menusShown.back(), (Labels{c.same, "Yes", "No"}));
        EXPECT_EQ(screen().highlightedAtMenus.back(), c.same);
        // The same game again: nothing more is asked, and the answers are the first game's.
        screen().menuAnswers.clear();
        // After "Same again", the next start, level and side questions answer from the first game
        // without showing a menu. The queue is empty, so any menu would throw.
        EXPECT_EQ(fresh.getGameStart({}),
                  c.setUp[1] == "AI" ? StartChoice::AI : StartChoice::CREATE);
        if (c.setUp[1] == "AI") {
            EXPECT_EQ(fresh.getAiLevel(), 2);
        }
        // The side comes from the last set-up answer: O gives 1 and X gives 2.
        EXPECT_EQ(fresh.getTeamChoice(), c.setUp.back()[0] == 'O' ? 1 : 2);
        EXPECT_EQ(screen().menusShown.size(), menus + 1) << "only the play-again menu";
        // Then the questions are asked again as usual.
        answerMenus({"Join"});
        EXPECT_EQ(fresh.getGameStart({}), StartChoice::JOIN);
        answerMenus({"Yes"});
        EXPECT_TRUE(fresh.playAgain());
        EXPECT_EQ(screen().menusShown.back(), (Labels{"Same again (join a game)", "Yes", "No"}));
    }
}

TEST_F(TerminalDisplay, ErrorsShowOnlyTheirMessage) {
    // The error's code is not shown, only its message.
    display.displayError(common::errors::Error("KARVEL_API_ERROR", "Game not found"));
    EXPECT_EQ(screen().errorShown, "Game not found");
}

TEST_F(TerminalDisplay, GameIdAnnouncement) {
    display.displayGameId(VALID_ID);
    // The id is indented by four spaces on its own line between the two sentences.
    EXPECT_EQ(screen().createText, std::string("Your Game ID is:\n    ") + VALID_ID +
                                       "\nSend this code to an opponent for them to join.\n");
}

TEST_F(TerminalDisplay, ExitSaysGoodbyeAndEndsWithStatusZero) {
    // EXPECT_EXIT runs exit() in a child process and requires it to end with status 0.
    EXPECT_EXIT(display.exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace karvel::terminal
