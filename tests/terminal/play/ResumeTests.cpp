// A game goes on after a lost connection, and the player sees why the start question came back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "PlayFixture.h"
#include "Shell.h"
#include "TmuxPane.h"

namespace karvel::terminal::play {
namespace {

using namespace std::chrono_literals;

const std::string UNREACHABLE =
    "Failed to connect on localhost:" + std::to_string(KARVEL_TEST_PORT);
const std::string LOST = "Connection lost: " + UNREACHABLE;
const std::string NOT_RECEIVED = "Your last move did not reach the service: play it again.";
// The creation panel: the question on line 0, the menu's items from line 2, the reason one
// blank line under the four items.
constexpr std::size_t REASON_LINE = 7;

// The start question after a failed request, with its reason and "Resume" highlighted.
void expectResumableStart(const TmuxPane& pane, const std::string& reason = LOST) {
    const std::string screen = pane.waitFor(reason);
    const Lines lines = pane.lines();
    EXPECT_EQ(lines[0], START_QUESTION) << screen;
    EXPECT_EQ(pane.menu().items, (Lines{"Create", "Join", "Watch", "Resume"})) << screen;
    EXPECT_EQ(pane.menu().current, 3) << "Resume is highlighted:\n" << screen;
    EXPECT_EQ(lines[REASON_LINE], reason) << screen;
    EXPECT_FALSE(holds(screen, ":264:")) << "the diagnostic line is painted over:\n" << screen;
    EXPECT_TRUE(std::regex_search(pane.output(), std::regex(R"([A-Za-z]+\.cpp:264: Failed to )")))
        << "the diagnostic line is written";
}

// Makes the move on the screen: the piece, then its landing square.
void move(const TmuxPane& pane, const std::string& piece, const std::string& landing) {
    pane.waitFor(PIECES_QUESTION);
    pane.choose(piece);
    pane.waitFor(LANDING_QUESTION);
    pane.choose(landing);
}

TEST_F(Play, AiGameGoesOnAfterTheServiceIsStoppedAndStartedAgain) {
    startService();
    const TmuxPane& pane = client();
    startAiGame(pane, "Easy");
    pane.waitFor(PIECES_QUESTION);
    const Lines boardBefore = boardLines(pane.lines());

    stopService();
    move(pane, "1C", "1A");  // the move cannot be sent
    expectResumableStart(pane);
    // The reason stays while the question waits, through the rules view too.
    std::this_thread::sleep_for(1500ms);
    pane.send("r");
    pane.waitFor("Scores per island:");
    pane.send("x");
    pane.waitFor(START_QUESTION);
    EXPECT_EQ(pane.lines()[REASON_LINE], LOST) << pane.screen();

    startService();  // on the same database
    pane.choose("Resume");
    const std::string resumed = pane.waitFor(PIECES_QUESTION);
    EXPECT_TRUE(
        holds(resumed, "Your Move (X).\n" + NOT_RECEIVED + "\nPlease select the next move:\n"))
        << resumed;
    EXPECT_EQ(boardLines(pane.lines()), boardBefore) << resumed;
    EXPECT_FALSE(holds(resumed, LOST)) << resumed;

    Policy policy;
    expectFinalScreen(playToEnd({&pane}, {&policy}).front());
    pane.send("Space");
    pane.waitFor(PLAY_AGAIN_QUESTION);
    pane.choose("Yes");
    pane.waitFor(START_QUESTION);
    EXPECT_EQ(pane.menu().items, (Lines{"Create", "Join", "Watch"}))
        << "an ended game is not offered";
    pane.send("Escape");
    expectGoodbye(pane);
}

TEST_F(Play, HumanGameGoesOnAfterTheJoinersConnectionIsLost) {
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    const std::filesystem::path cut = dir_ / "joiner-cut";
    const TmuxPane& joiner = client("", withConnectionControl("KARVEL_TEST_CUT_FILE", cut));
    joinGame(joiner, gameId);
    joiner.waitFor(PIECES_QUESTION);
    creator.waitFor("Waiting for opponent (X) to move.");
    const Lines boardBefore = boardLines(joiner.lines());

    std::ofstream(cut).put('\n');
    move(joiner, "1C", "1A");
    expectResumableStart(joiner);
    // The creator goes on waiting through several polls, unaware.
    std::this_thread::sleep_for(3s);
    const std::string waiting = creator.screen();
    EXPECT_TRUE(holds(waiting, "Waiting for opponent (X) to move.")) << waiting;
    EXPECT_FALSE(holds(creator.output(), "Connection lost")) << waiting;

    // Resumed too early: the question stays, saying so.
    joiner.send("Enter");
    expectResumableStart(joiner, "Still unreachable: " + UNREACHABLE);

    std::filesystem::remove(cut);
    joiner.send("Enter");
    const std::string resumed = joiner.waitFor(PIECES_QUESTION);
    EXPECT_EQ(boardLines(joiner.lines()), boardBefore) << resumed;
    EXPECT_TRUE(holds(resumed, "Your Move (X).\n" + NOT_RECEIVED + "\n")) << resumed;

    Policy creatorPolicy;
    Policy joinerPolicy;
    const auto finals = playToEnd({&creator, &joiner}, {&creatorPolicy, &joinerPolicy});
    for (const std::string& final : finals) {
        expectFinalScreen(final);
    }
    EXPECT_EQ(holds(finals[0], "You (O) are the winner!"),
              holds(finals[1], "Opponent (O) is the winner!"))
        << finals[0] << finals[1];
    for (const TmuxPane* pane : {&creator, &joiner}) {
        pane->send("Space");
        pane->waitFor(PLAY_AGAIN_QUESTION);
        pane->choose("No");
        expectGoodbye(*pane);
    }
}

TEST_F(Play, ALastErrorLineStaysReadableAfterTheScreenCloses) {
    const TmuxPane& pane = runInPane(shellQuote(KARVEL_TEST_ESCAPE_PROBE));
    pane.waitFor("1|2|3|4|5|6|7|8");
    pane.send("x");
    pane.waitFor("[exit ");
    const std::string screen = pane.screen();
    EXPECT_TRUE(holds(screen, "Error : escaped after the key\n[exit 255]")) << screen;
    EXPECT_FALSE(holds(screen, "1|2|3|4|5|6|7|8")) << "the screen was closed first:\n" << screen;
}

}  // namespace
}  // namespace karvel::terminal::play
