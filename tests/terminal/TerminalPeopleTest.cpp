// The display's screens for games between two people, against the scripted screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ScriptedScreen.h"
#include "error/EndGameInterrupt.h"
#include "terminal/ChoiceLabels.h"
#include "terminal/GameIdCheck.h"
#include "terminal/Keys.h"
#include "terminal/TerminalDisplay.h"

namespace karvel::terminal {
namespace {

// Each test gets a fresh shared scripted screen, so key queues, menu answers and captured text
// from an earlier test never leak in. The `display` member is constructed before this constructor
// body runs, so it meets the previous screen until the reset.
class PeopleDisplay : public ::testing::Test {
protected:
    PeopleDisplay() { scripted::screen() = scripted::Screen{}; }
    static scripted::Screen& screen() { return scripted::screen(); }
    Display display;
};

// Short codes are trimmed, upper-cased, and an inner blank becomes the dash. The letters I, O and
// L read as 1, 0 and 1, so "IOLo-1234" becomes "1010-1234", while U is refused by name. An
// eight-character code with a part cut short no longer counts as a short code and gets the
// 36-character game id refusal, with its length of 8 counted.
TEST(ShortCodeEntry, ACodeIsTakenInItsWrittenFormAndAWrongSymbolNamed) {
    EXPECT_EQ(checkGameId(" k7qx m2pd ").id, "K7QX-M2PD");
    EXPECT_FALSE(checkGameId("k7qx-m2pd").refusal);
    EXPECT_EQ(checkGameId("IOLo-1234").id, "1010-1234");
    EXPECT_EQ(
        checkGameId("K7QX-M2PU").refusal.value_or("accepted"),
        "A short code holds only digits and the letters A to Z but U; \"U\" is none of them.");
    EXPECT_EQ(checkGameId("K7QX-M2P").refusal.value_or("accepted"),
              "A game id has 36 characters; this one has 8.");
}

TEST_F(PeopleDisplay, TheCreatorSeesTheCodesAndMayCancelOrReadTheRules) {
    display.invite("G");
    display.showShortCode("K7QX-M2PD", "https://example.test/watch/K7QX-M2PD");
    display.showWaitingForPlayer();
    // The join code shows in quotes, and the short code and watch page each get their own line
    // above the waiting prompt.
    EXPECT_EQ(screen().createText,
              "Join code: \"G\"\nShort code: K7QX-M2PD\n"
              "Watch page: https://example.test/watch/K7QX-M2PD\n"
              "Waiting for a player to join. Esc: cancel.\n");
    // `keysWithin` holds the keys the scripted screen delivers during the wait. `waitForLeave`
    // reports a leave only when Esc arrives; the rules key shows the rules and goes on waiting.
    screen().keysWithin = {'x', KEY_CODE_RULES};
    EXPECT_FALSE(display.waitForLeave(1)) << "other keys and the rules keep waiting";
    screen().keysWithin = {KEY_CODE_RULES, KEY_CODE_ESC};
    EXPECT_TRUE(display.waitForLeave(1));
}

TEST_F(PeopleDisplay, TheAbsenceIsCountedUnderTheStatusAndTheClaimWithdrawnWhenTheyAreBack) {
    display.showBoard(1, false, 1, Grid{});
    // Each new absence count replaces the previous line under the status instead of adding one, so
    // the text after 17 s holds a single absence line.
    display.showOpponentAbsence(16);
    EXPECT_EQ(screen().playText,
              "Waiting for opponent (O) to move.\nYour opponent has not been seen for 16 s.\n");
    display.showOpponentAbsence(17);
    EXPECT_EQ(screen().playText,
              "Waiting for opponent (O) to move.\nYour opponent has not been seen for 17 s.\n");

    // Two idle periods: still away at 61 s, then back.
    std::vector<std::optional<std::int32_t>> checks{61, std::nullopt};
    std::size_t asked = 0;
    screen().idlePeriodsAtMenus = 2;
    screen().idle = IdleAction{};
    // `offerClaim` shows the two-entry menu with the 60 s line. The scripted screen runs the idle
    // action twice before answering, and each run polls the callback. The first poll returns 61
    // (still away). The second returns nullopt (back), so the claim is withdrawn, and `asked`
    // being 2 shows no extra poll after that.
    EXPECT_EQ(display.offerClaim(60, [&] { return checks.at(asked++); }), ClaimAnswer::WITHDRAWN);
    EXPECT_EQ(asked, 2U);
    EXPECT_EQ(screen().menusShown.back(),
              (std::vector<std::string>{"Claim the win", "Keep waiting"}));
    EXPECT_EQ(screen().textAtMenus.back(),
              "Waiting for opponent (O) to move.\nYour opponent has not been seen for 60 s.\n"
              "Claim the win, or keep waiting?\n");
    // `offerClaim` installs its own idle action and must restore the one it replaced. Here that is
    // the empty `IdleAction` set above, so `run` is empty again afterwards.
    EXPECT_FALSE(screen().idle.run) << "the idle action in place before is back";

    // With no idle periods the opponent never comes back during the menu, so only the chosen label
    // decides the answer.
    screen().idlePeriodsAtMenus = 0;
    for (const auto& [label, answer] : std::vector<std::pair<std::string, ClaimAnswer>>{
             {"Claim the win", ClaimAnswer::CLAIM}, {"Keep waiting", ClaimAnswer::KEEP_WAITING}}) {
        screen().menuAnswers = {label};
        EXPECT_EQ(display.offerClaim(60, [] { return 61; }), answer) << label;
    }
    // Choosing Esc at the claim menu does not return an answer: it ends the game by throwing
    // `EndGameInterrupt`.
    screen().menuAnswers = {EXIT};
    EXPECT_THROW(display.offerClaim(60, [] { return 61; }), error::EndGameInterrupt);
}

// The scores are {team, points} pairs: X (team 2) has 9 points, O (team 1) has 1, yet the forfeit
// alone picks the winner. In the first two cases X forfeits, so O (`me`) wins. `abandoned` chooses
// "abandoned" over "left". In the third case `me` forfeited, so the text blames the long absence
// and names X.
TEST_F(PeopleDisplay, AForfeitIsWonByThePlayerWhoStayedWhateverTheIslandsSay) {
    const struct {
        std::int32_t forfeitedBy;
        bool abandoned;
        std::string firstLines;
    } cases[] = {
        {2, false, "Your opponent left the game.\nYou (O) are the winner!\n"},
        {2, true, "Your opponent abandoned the game.\nYou (O) are the winner!\n"},
        {1, true,
         "You were away too long: your opponent claimed the game.\nOpponent (X) is the winner!\n"},
    };
    for (const auto& c : cases) {
        GameEnd end;
        end.opponentLeft = !c.abandoned;
        end.forfeitedBy = c.forfeitedBy;
        end.abandoned = c.abandoned;
        end.team = 1;
        end.watchPage = "https://example.test/watch/G";
        // `me` is set before each `endGame` so the "You"/"Opponent" wording is judged from team
        // 1's side; the empty grid gives "none" for both island lines.
        display.me = 1;
        display.endGame({{2, 9}, {1, 1}}, Grid{}, end);
        EXPECT_EQ(screen().playText, c.firstLines +
                                         "(X): 9 points\n(O): 1 points\n"
                                         "(X) islands: none\n(O) islands: none\n"
                                         "Watch page: https://example.test/watch/G\n\n"
                                         "Press any key\n");
    }
}

TEST_F(PeopleDisplay, AWatcherSeesWhoseTurnItIsAndTheResultWithoutYou) {
    // With 0 there is no turn yet, so the watcher sees the waiting line; with 2 the line names (X)
    // as the side to move.
    display.showWatchedBoard(0, 0, Grid{});
    EXPECT_EQ(screen().playText, "Waiting for a player to join.\nWatching. Esc: stop watching.\n");
    display.showWatchedBoard(2, 1, Grid{});
    EXPECT_EQ(screen().playText, "(X) to move.\nWatching. Esc: stop watching.\n");

    int analyses = 0;
    // The queued 'a' key at the end screen calls the analysis callback once. Its outcome carries
    // no analysis, so only its message is printed under the prompt.
    screen().keysPressed = {KEY_CODE_ANALYSIS};
    GameEnd end;
    end.forfeitedBy = 1;
    end.abandoned = true;
    display.endWatchedGame({{2, 3}, {1, 5}}, Grid{}, end, [&analyses] {
        ++analyses;
        return AnalysisOutcome{std::nullopt, "No analysis: not yet"};
    });
    // The winner is the side that stayed, (X) here, even though (O) leads 5 to 3 on points.
    EXPECT_TRUE(screen().playText.starts_with("(O) abandoned the game.\n(X) is the winner!\n"))
        << screen().playText;
    EXPECT_EQ(analyses, 1);
    EXPECT_TRUE(screen().playText.ends_with(
        "Press any key, or (a) for the analysis\nNo analysis: not yet\n"))
        << screen().playText;
}

TEST_F(PeopleDisplay, NewsOfTheLastMoveNeverReachesTheNextGame) {
    display.showBoard(2, true, 1, Grid{});
    // The receipt line survives a redraw of the same game's board, as the next check shows. A new
    // game started through `getGameStart` (answered "Join") must drop it, so the following board
    // shows only the turn line.
    display.showMoveReceipt(true);
    display.showBoard(2, true, 1, Grid{});
    EXPECT_EQ(screen().playText, "Your Move (X).\nYour last move reached the service.\n");
    screen().menuAnswers = {"Join"};
    display.getGameStart({});
    display.showBoard(2, true, 1, Grid{});
    EXPECT_EQ(screen().playText, "Your Move (X).\n");
}

}  // namespace
}  // namespace karvel::terminal
