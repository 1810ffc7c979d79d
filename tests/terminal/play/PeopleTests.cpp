/*
 * Each test starts the real service through the Play fixture and drives client processes in tmux
 * panes. Every step waits for a known text on a pane before it sends keys, because the client
 * redraws on its own schedule and keys sent early would reach a different screen. The short code
 * is read from the creator's screen and turned into a loosely typed form for the joiner. The kill
 * test has the pane's shell record its process id before it becomes the client, so the signal
 * reaches the client itself.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>

#include "PlayFixture.h"
#include "Programs.h"
#include "Shell.h"
#include "TmuxPane.h"

// Games between two people with the real service: short codes, a wait that can be cancelled, an
// opponent who vanished, leaving as a forfeit, and a third client watching.
namespace karvel::terminal::play {
namespace {

using namespace std::chrono_literals;

constexpr const char* WAITING = "Waiting for a player to join. Esc: cancel.";

// The short code on the creator's screen.
std::string shortCodeOn(const TmuxPane& creator) {
    // waitFor hands back the whole screen once the text shows. The code is then taken as two
    // groups of four upper-case letters or digits around a dash. A throw is used because gtest's
    // ASSERT macros only work in functions returning void.
    const std::string screen = creator.waitFor("Short code: ");
    std::smatch code;
    if (!std::regex_search(screen, code, std::regex("Short code: ([0-9A-Z]{4}-[0-9A-Z]{4})"))) {
        throw std::runtime_error("no short code:\n" + screen);
    }
    return code[1];
}

// The code as a player might type it: lower case, no dash, digits 0 and 1 as their look-alikes.
std::string typedLoosely(std::string code) {
    std::string typed;
    for (const char c : code) {
        if (c == '-') {
            continue;
        }
        // Digits other than 0 and 1 pass through tolower unchanged; for example "AB01-C2D3"
        // becomes "abolc2d3".
        typed += c == '0' ? 'o' : c == '1' ? 'l' : static_cast<char>(std::tolower(c));
    }
    return typed;
}

TEST_F(Play, ACodeTypedWithLookAlikesJoinsAndTheWatchPageIsShown) {
    startService();
    const TmuxPane& creator = client();
    createHumanGame(creator);
    const std::string code = shortCodeOn(creator);
    const std::string waiting = creator.waitFor(WAITING);
    EXPECT_TRUE(holds(waiting, "Watch page: https://localhost:" + std::to_string(KARVEL_TEST_PORT) +
                                   "/watch/" + code))
        << waiting;

    const TmuxPane& joiner = client();
    // The extra "0" makes one symbol more than a code holds, so the client refuses it. The test
    // then relies on C-e C-u emptying the field before the loose code is typed again.
    joinGame(joiner, typedLoosely(code) + "0");  // one symbol too many: refused, typed again
    joiner.waitFor("Invalid game id");
    joiner.send("C-e C-u");
    joiner.type(typedLoosely(code));
    joiner.send("Enter");
    // The creator took O in createHumanGame, so the joiner is X and is asked first.
    const std::string opening = joiner.waitFor(PIECES_QUESTION);
    EXPECT_TRUE(holds(opening, "Your Move (X).")) << opening;
    creator.waitFor("Waiting for opponent (X) to move.");
}

TEST_F(Play, EscWhileWaitingCancelsTheGameAndTheStartQuestionComesBack) {
    startService();
    const TmuxPane& creator = client();
    createHumanGame(creator);
    const std::string code = shortCodeOn(creator);
    creator.waitFor(WAITING);
    // Opening the rules page with r and closing it with x must bring back the same waiting screen,
    // not end the wait.
    creator.send("r");
    creator.waitFor("Scores per island:");
    creator.send("x");
    creator.waitFor(WAITING);
    creator.send("Escape");
    creator.waitFor(START_QUESTION);
    EXPECT_EQ(creator.menu().items, (Lines{"Create", "Join", "Watch"})) << "nothing left to resume";

    // The cancelled game refuses a join, with the service's reason under the id line.
    const TmuxPane& joiner = client();
    joinGame(joiner, code);
    const std::string refused = joiner.waitFor("The game was cancelled by its creator");
    EXPECT_TRUE(holds(refused, GAME_ID_QUESTION)) << refused;
    creator.send("Escape");
    expectGoodbye(creator);
}

TEST_F(Play, AKilledOpponentIsReportedAndTheGameClaimed) {
    // The short abandon time lets the service report the vanished joiner soon; the creator still
    // waits up to 60 seconds below.
    startService({"--abandon-seconds", "3"});
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    const std::filesystem::path pidFile = dir_ / "joiner.pid";
    // The shell writes its own id with $$ and then exec replaces itself with the client, so the
    // file holds the client's id. SIGKILL then ends the client without any message to the service.
    const TmuxPane& joiner = runInPane("echo $$ > " + shellQuote(pidFile.string()) + "; exec " +
                                       shellQuote(clientProgram()));
    joinGame(joiner, gameId);
    joiner.waitFor(PIECES_QUESTION);
    creator.waitFor("Waiting for opponent (X) to move.");
    int pid = 0;
    // The joiner already showed its first question, so the echo ran before exec; a pid of 0 would
    // mean the file was never written.
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);

    const std::string away = creator.waitFor("Your opponent has not been seen for", 60s);
    EXPECT_TRUE(holds(away, "Waiting for opponent (X) to move.")) << away;
    creator.waitFor("Claim the win, or keep waiting?");
    creator.choose("Claim the win");
    const std::string result = creator.waitFor("Press any key");
    EXPECT_TRUE(holds(result, "Your opponent abandoned the game.\nYou (O) are the winner!"))
        << result;
    expectFinalScreen(result);
    creator.send("Space");
    creator.waitFor(PLAY_AGAIN_QUESTION);
    creator.send("Escape");
    expectGoodbye(creator);
}

TEST_F(Play, AThirdClientWatchesAWholeGame) {
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);

    const TmuxPane& watcher = client();
    watcher.waitFor(START_QUESTION);
    watcher.choose("Watch");
    watcher.waitFor(GAME_ID_QUESTION);
    watcher.type(gameId);
    watcher.send("Enter");
    watcher.waitFor("Waiting for a player to join.");

    const TmuxPane& joiner = client();
    joinGame(joiner, gameId);
    joiner.waitFor(PIECES_QUESTION);
    const std::string watched = watcher.waitFor("(X) to move.");
    EXPECT_TRUE(holds(watched, "Watching. Esc: stop watching.")) << watched;
    // menuOn gives a current index of -1 when no item is highlighted, which is how the screen
    // shows that no question is open.
    EXPECT_EQ(TmuxPane::menuOn(watcher.lines()).current, -1) << "a watcher is asked nothing";

    Policy creatorPolicy;
    Policy joinerPolicy;
    const auto finals = playToEnd({&creator, &joiner}, {&creatorPolicy, &joinerPolicy});
    const std::string result = watcher.waitFor("Press any key, or (a) for the analysis");
    EXPECT_TRUE(std::regex_search(result, std::regex(R"(\((X|O)\) is the winner!|Tie game\.)")))
        << result;
    // The watcher's result names sides only as "(X)" or "(O)", never as "You".
    EXPECT_FALSE(holds(result, "You (")) << result;
    // The board the players last saw, as the watcher sees it.
    EXPECT_EQ(boardLines(watcher.lines()), boardLines(creator.lines()));
    // The analysis page opens with a. The first x returns to the result screen, and the second x
    // leaves it for the start question.
    watcher.send("a");
    watcher.waitFor("Cost of mistakes: ");
    watcher.send("x");
    watcher.waitFor("Press any key, or (a) for the analysis");
    watcher.send("x");
    watcher.waitFor(START_QUESTION);
    watcher.send("Escape");
    expectGoodbye(watcher);
}

}  // namespace
}  // namespace karvel::terminal::play
