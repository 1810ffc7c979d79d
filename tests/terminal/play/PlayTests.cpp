/*
 * Tests that drive the client through tmux panes, each waiting for a screen text, sending keys or
 * menu choices, then checking the screen or the pane's whole output. A test calls startService
 * before any client that needs the service; client() opens a new pane, and startAiGame,
 * createHumanGame or startHumanGame bring it into a game. playToEnd answers the move questions
 * with Policy objects until every given pane reaches its final screen. expectGoodbye checks that
 * the program closed with status 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "PlayFixture.h"
#include "TmuxPane.h"

// The real client in a real terminal (tmux) against the real service over HTTPS. The client under
// test is a build of `karvel` configured for this test service's URL and certificate authority.
namespace karvel::terminal::play {
namespace {

// No startService here, so nothing listens on the tests' port when the client starts.
TEST_F(Play, ServiceDownAtStartShowsTheErrorAndEndsNormally) {
    const TmuxPane& pane = client();
    const std::string screen = pane.waitFor("Service not available");
    EXPECT_TRUE(holds(screen, "There was an error:\n\n  Service not available\n\nPress any key"))
        << screen;
    EXPECT_FALSE(holds(screen, START_QUESTION));
    pane.send("x");
    expectGoodbye(pane);

    // Without any input the error screen cannot be answered; the program leaves all the same.
    const TmuxPane& noInput = client(" < /dev/null");
    expectGoodbye(noInput);
    EXPECT_TRUE(holds(noInput.output(), "Service not available"));
}

// The parameter is the difficulty label chosen in startAiGame's menu.
class AiGame : public Play, public ::testing::WithParamInterface<const char*> {};

TEST_P(AiGame, IsPlayedToItsEndWithTheArrowKeys) {
    startService();
    const TmuxPane& pane = client();
    startAiGame(pane, GetParam());
    // The board's column header shows the play panel is drawn before the first move question is
    // read.
    pane.waitFor("1|2|3|4|5|6|7|8");
    const std::string opening = pane.waitFor(PIECES_QUESTION);
    EXPECT_TRUE(holds(opening, "Your Move (X).\nPlease select the next move:\n")) << opening;

    Policy policy;
    // The default Policy takes the last piece, the last landing and the first follow-up each time,
    // so the game's course depends only on the AI's answers.
    const std::string final = playToEnd({&pane}, {&policy}).front();
    expectFinalScreen(final);

    pane.send("Space");
    pane.waitFor(PLAY_AGAIN_QUESTION);
    pane.choose("No");
    expectGoodbye(pane);
}

// Runs the test once for each of the three levels.
INSTANTIATE_TEST_SUITE_P(EachLevel, AiGame, ::testing::Values("Easy", "Medium", "Hard"));

TEST_F(Play, HumansPlayByGameIdWithAFollowUpJumpAndAPass) {
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);

    const TmuxPane& joiner = client();
    joiner.waitFor(START_QUESTION);
    joiner.choose("Join");
    joiner.waitFor(GAME_ID_QUESTION);
    joiner.type("not-a-game-id");
    joiner.send("Enter");
    // The refused text is quoted back in the error line.
    joiner.waitFor("\"not-a-game-id\" Invalid game id, please try again:");
    // The refused id stays on the line to be mended; this player types another instead.
    joiner.send("C-e C-u");
    // The id typed in upper case must still be accepted, or the joiner never reaches the piece
    // question below.
    joiner.type(upperCase(gameId));
    joiner.send("Enter");

    // The joiner plays X and opens, once the creator has seen the game begin; this line gives
    // each side a follow-up jump.
    const std::string opening = joiner.waitFor(PIECES_QUESTION);
    EXPECT_TRUE(holds(opening, "Your Move (X).")) << opening;
    creator.waitFor("Waiting for opponent (X) to move.");
    // This fixed opening (1C to 1A, then 3B to 3D) leads to the follow-up checked below.
    joiner.choose("1C");
    joiner.choose("1A");
    const std::string creatorTurn = creator.waitFor(PIECES_QUESTION);
    EXPECT_TRUE(holds(creatorTurn, "Your Move (O).")) << creatorTurn;
    creator.choose("3B");
    creator.choose("3D");
    const std::string followUp = creator.waitFor("(O) has a follow-up move for Position \"D3\":");
    // The follow-up menu holds exactly the one further jump and "Pass".
    EXPECT_EQ(TmuxPane::menuOn(creator.lines()).items, (Lines{"1B", "Pass"})) << followUp;
    creator.choose("1B");

    joiner.waitFor(PIECES_QUESTION);
    joiner.choose("1A");
    joiner.choose("1C");
    joiner.waitFor("(X) has a follow-up move for Position \"C1\":");
    EXPECT_EQ(TmuxPane::menuOn(joiner.lines()).items, (Lines{"3A", "Pass"}));
    // The joiner declines its follow-up, so the turn passes to the creator.
    joiner.choose("Pass");
    creator.waitFor(PIECES_QUESTION);

    Policy creatorPolicy;
    Policy joinerPolicy;
    // The follow-up menu ends with "Pass", so the joiner passes every follow-up while the creator
    // takes the first jump each time.
    joinerPolicy.followUp = [](const Lines& items) { return items.back(); };
    const auto finals = playToEnd({&creator, &joiner}, {&creatorPolicy, &joinerPolicy});
    for (const std::string& final : finals) {
        expectFinalScreen(final);
    }
    const bool creatorWon = holds(finals[0], "You (O) are the winner!");
    // Both final screens must agree: the creator shows a win exactly when the joiner shows the
    // opponent as winner.
    EXPECT_EQ(creatorWon, holds(finals[1], "Opponent (O) is the winner!")) << finals[1];

    creator.send("Space");
    creator.waitFor(PLAY_AGAIN_QUESTION);
    // "Yes" returns to the start question, where Escape then ends the program.
    creator.choose("Yes");
    creator.waitFor(START_QUESTION);
    creator.send("Escape");
    expectGoodbye(creator);
    joiner.send("Space");
    joiner.waitFor(PLAY_AGAIN_QUESTION);
    joiner.send("Escape");  // Esc answers "no"
    expectGoodbye(joiner);
}

TEST_F(Play, RulesShowFromAMenuAndTheSameItemIsHighlightedAfter) {
    startService();
    const TmuxPane& pane = client();
    pane.waitFor(START_QUESTION);
    pane.send("Down");
    // The highlight is on "Join" (item 1), so the check after the rules view shows that the
    // highlight was kept.
    ASSERT_EQ(pane.menu().current, 1);
    pane.send("r");
    const std::string rules = pane.waitFor("Scores per island:");
    EXPECT_TRUE(holds(rules, "Rules:\n\nEach player takes turns making moves.")) << rules;
    EXPECT_TRUE(holds(rules, "5 pieces: 9 points")) << rules;
    EXPECT_TRUE(holds(rules, "Press any key")) << rules;
    pane.send("x");
    pane.waitFor(START_QUESTION);
    const TmuxPane::Menu menu = pane.menu();
    EXPECT_EQ(menu.items, (Lines{"Create", "Join", "Watch"}));
    EXPECT_EQ(menu.current, 1);
    // Keys with no meaning at the menu must change nothing, and Enter then picks "Join".
    pane.send("a b c R");  // ignored, and not echoed
    EXPECT_FALSE(holds(pane.screen(), "abc"));
    // Enter reaching the game id question shows the highlight was still on "Join".
    pane.send("Enter");
    pane.waitFor(GAME_ID_QUESTION);
    pane.send("Escape Enter");
    expectGoodbye(pane);
}

TEST_F(Play, EscLeavesTheStartMenus) {
    startService();
    const TmuxPane& atStart = client();
    atStart.waitFor(START_QUESTION);
    atStart.send("Escape");
    expectGoodbye(atStart);

    const TmuxPane& atOpponent = client();
    atOpponent.waitFor(START_QUESTION);
    atOpponent.choose("Create");
    atOpponent.waitFor(OPPONENT_QUESTION);
    atOpponent.send("Escape");
    expectGoodbye(atOpponent);
}

TEST_F(Play, EscLeavesAMoveQuestionWithoutThePlayAgainQuestion) {
    startService();
    const TmuxPane& pane = client();
    // Playing O, the AI moves first; the longer wait allows for its move before the first
    // question.
    startAiGame(pane, "Easy", "O (Goes second)");
    const std::string turn = pane.waitFor(PIECES_QUESTION, std::chrono::seconds(60));
    EXPECT_TRUE(holds(turn, "Your Move (O).")) << turn;
    pane.send("Escape");
    expectGoodbye(pane);
    // Leaving during a game closes the program straight away, without asking to play again.
    EXPECT_FALSE(holds(pane.output(), PLAY_AGAIN_QUESTION));
}

TEST_F(Play, OnePlayerLeavesAndTheOtherSeesIt) {
    startService();
    // The creator plays O, and the joiner (X) is asked for its first move.
    const auto [creator, joiner] = startHumanGame();
    creator.waitFor("Waiting for opponent (X) to move.");

    joiner.send("Escape");
    expectGoodbye(joiner);
    // The creator's screen is final once "Press any key" appears.
    const std::string result = creator.waitFor("Press any key");
    EXPECT_TRUE(holds(result, "Your opponent left the game.\nYou (O) are the winner!")) << result;
    expectFinalScreen(result);  // the board scored as usual, the leaver losing all the same
    creator.send("Space");
    creator.waitFor(PLAY_AGAIN_QUESTION);
    creator.send("Escape");
    expectGoodbye(creator);
}

TEST_F(Play, EscAtTheSideQuestionPicksX) {
    startService();
    const TmuxPane& pane = client();
    pane.waitFor(START_QUESTION);
    pane.choose("Create");
    pane.choose("AI");
    pane.choose("Easy");
    pane.waitFor(SIDE_QUESTION);
    // The side question is left unanswered, yet the game starts with this player as X.
    pane.send("Escape");
    const std::string turn = pane.waitFor(PIECES_QUESTION);
    EXPECT_TRUE(holds(turn, "Your Move (X).")) << turn;
    pane.send("Escape");
    expectGoodbye(pane);
}

TEST_F(Play, EscAtTheDifficultyIsTracedAndTheStartQuestionComesAgain) {
    startService();
    const TmuxPane& pane = client();
    pane.waitFor(START_QUESTION);
    pane.choose("Create");
    pane.choose("AI");
    pane.waitFor("Difficulty:");
    pane.send("Escape");
    pane.waitFor(START_QUESTION);
    // The client's trace of the bad input is written to the pane's output, even though the
    // repainted screen no longer shows it.
    EXPECT_TRUE(std::regex_search(pane.output(), std::regex(R"([A-Za-z]+\.cpp:264: Bad Input)")));
    EXPECT_FALSE(holds(pane.screen(), "Bad Input")) << "the screen is repainted";
    pane.send("Escape");
    expectGoodbye(pane);
}

TEST_F(Play, EscOnTheGameIdLineLeaves) {
    startService();
    const TmuxPane& pane = client();
    pane.waitFor(START_QUESTION);
    pane.choose("Join");
    pane.waitFor(GAME_ID_QUESTION);
    pane.type("abc");
    // Waiting for the echo makes sure Escape arrives after the text is already on the line.
    pane.waitFor("abc");
    pane.send("Escape");
    expectGoodbye(pane);
}

TEST_F(Play, EndOfInputEndsTheProgramNormally) {
    startService();
    // The service runs, so the input's end, not an error screen, is what ends this client.
    const TmuxPane& pane = client(" < /dev/null");
    expectGoodbye(pane);
}

}  // namespace
}  // namespace karvel::terminal::play
