// What a player types reaches only the question it was meant for, and the game id is typed as
// on a shell line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "PlayFixture.h"
#include "TmuxPane.h"

namespace karvel::terminal::play {
namespace {

constexpr std::size_t ENTRY_LINE = 1;

TEST_F(Play, KeysPressedWhileWaitingForTheOpponentDoNotActLater) {
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    // Impatient keys while the join code shows: the rules, leaving, the rules again.
    creator.send("r");
    creator.send("Escape");
    creator.send("r");

    const TmuxPane& joiner = client();
    joinGame(joiner, gameId);
    joiner.waitFor(PIECES_QUESTION);
    joiner.choose("1C");
    joiner.choose("1A");

    creator.waitFor(PIECES_QUESTION);
    creator.choose("3B");
    const std::string landing = creator.waitFor(LANDING_QUESTION);
    EXPECT_FALSE(holds(landing, "Scores per island:")) << landing;
    EXPECT_FALSE(holds(creator.output(), "Goodbye")) << landing;
}

// Waits until the file exists.
void waitForFile(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("no " + file.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Keys typed while a request is on its way (the join, held back before it connects) do not
// answer the question that its reply brings.
TEST_F(Play, KeysTypedWhileTheJoinIsInFlightDoNotAnswerTheFirstMove) {
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    const std::filesystem::path hold = dir_ / "joiner-hold";
    const TmuxPane& joiner = client("", withConnectionControl("KARVEL_TEST_HOLD_FILE", hold));
    joiner.waitFor(START_QUESTION);
    joiner.choose("Join");
    joiner.waitFor(GAME_ID_QUESTION);
    joiner.type(upperCase(gameId));
    std::ofstream(hold).put('\n');
    joiner.send("Enter");
    waitForFile(hold.string() + ".held");
    // Enter would take the highlighted piece of a menu not shown yet.
    joiner.send("Enter");
    joiner.waitForUnreadInput();
    std::filesystem::remove(hold);

    joiner.waitFor(PIECES_QUESTION);
    // A key typed now acts on the question shown: once it has, any earlier key would have too.
    joiner.send("Down");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (joiner.menu().current != 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string screen = joiner.screen();
    EXPECT_EQ(joiner.menu().current, 1) << screen;
    EXPECT_TRUE(holds(screen, PIECES_QUESTION)) << screen;
    EXPECT_FALSE(holds(screen, LANDING_QUESTION)) << screen;
    joiner.send("Escape");
    expectGoodbye(joiner);
}

TEST_F(Play, TheGameIdLineEditsAndRefusesAWrongIdBeforeAnyRequest) {
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);

    const TmuxPane& joiner = client();
    joiner.waitFor(START_QUESTION);
    joiner.choose("Join");
    joiner.waitFor(GAME_ID_QUESTION);
    joiner.type(gameId + "0");
    joiner.waitFor(gameId + "0");
    joiner.send("Enter");
    const std::string refused = joiner.waitFor("this one has 37");
    const Lines lines = joiner.lines();
    EXPECT_EQ(lines[0], GAME_ID_QUESTION) << refused;
    // The id stays on the line to be mended.
    EXPECT_EQ(lines[ENTRY_LINE], gameId + "0") << refused;
    EXPECT_EQ(lines[ENTRY_LINE + 1], "\"" + gameId + "0\" Invalid game id, please try again:")
        << refused;
    EXPECT_EQ(lines[ENTRY_LINE + 2], "A game id has 36 characters; this one has 37.") << refused;
    joiner.send("C-e C-u");

    // Pasted in quotation marks, with a slip of the finger put right with Backspace; every
    // character shows as it is typed.
    // Built piecewise: a literal before operator+ trips GCC 12's -Wrestrict at -O3.
    std::string slip(1, '"');
    slip += upperCase(gameId.substr(0, 10));
    slip += 'g';
    joiner.type(slip);
    joiner.waitFor(slip.substr(1));
    EXPECT_EQ(joiner.lines()[ENTRY_LINE], slip) << joiner.screen();
    joiner.send("BSpace");
    joiner.type(upperCase(gameId.substr(10)) + "\" ");
    joiner.waitFor(upperCase(gameId) + "\"");
    std::string pasted(1, '"');
    pasted += upperCase(gameId);
    pasted += '"';
    EXPECT_EQ(joiner.lines()[ENTRY_LINE], pasted) << joiner.screen();
    joiner.send("Enter");
    const std::string joined = joiner.waitFor(PIECES_QUESTION);
    EXPECT_TRUE(holds(joined, "Your Move (X).")) << joined;
    creator.waitFor("Waiting for opponent (X) to move.");
}

// A join the service refuses keeps the player on the id line, the id still there and the
// service's reason under it, whatever the reason; nothing reaches the play loop's diagnostics.
TEST_F(Play, ARefusedJoinSaysWhatTheServiceRefused) {
    startService();
    const TmuxPane& creator = client();
    const std::string gameId = createHumanGame(creator);
    const TmuxPane& joiner = client();
    joinGame(joiner, gameId);
    joiner.waitFor(PIECES_QUESTION);

    const struct {
        std::string id;
        std::string reason;
    } cases[] = {
        {gameId, "The game already has two players"},
        {"0b3e9a2c-55d1-4c6e-9f0a-7d2b8e4c1a90", "No game has this id"},
    };
    const TmuxPane& third = client();
    joinGame(third, cases[0].id);
    for (const auto& c : cases) {
        if (&c != &cases[0]) {
            third.send("C-e C-u");
            third.type(upperCase(c.id));
            third.send("Enter");
        }
        const std::string screen = third.waitFor(c.reason);
        const Lines lines = third.lines();
        EXPECT_EQ(lines[0], GAME_ID_QUESTION) << screen;
        EXPECT_EQ(lines[ENTRY_LINE], upperCase(c.id)) << screen;
        EXPECT_EQ(lines[ENTRY_LINE + 1], c.reason) << screen;
        EXPECT_FALSE(holds(screen, "Connection lost")) << screen;
        EXPECT_FALSE(holds(third.output(), ".cpp:264: ")) << third.output();
    }
}

}  // namespace
}  // namespace karvel::terminal::play
