// A poll the service refuses for the moment (429 with Retry-After) is waited out: the game goes
// on, without the start question.
#include <chrono>
#include <string>
#include <thread>

#include "PlayFixture.h"
#include "Shell.h"

namespace karvel::terminal::play {
namespace {

using namespace std::chrono_literals;

constexpr const char* DRAIN_DONE = "Requests/sec";

// Polls of a game that does not exist, from the clients' own address, as fast as wrk can for
// `seconds`: every token of the address's poll allowance is taken within moments of coming back,
// so the clients' own polls find it spent.
std::string pollDrain(int seconds) {
    const std::string url = "https://localhost:" + std::to_string(KARVEL_TEST_PORT) +
                            "/api/game/00000000-0000-4000-8000-000000000000";
    return "wrk -t1 -c4 -d" + std::to_string(seconds) + "s " + shellQuote(url) + "; sleep 60";
}

TEST_F(Play, APollAnsweredTooManyRequestsIsWaitedOutAndTheGameGoesOn) {
    // Five polls a second: the two clients alone (one a second each) stay within it.
    startService({"--poll-rate", "5", "--poll-burst", "5"});
    const auto [creator, joiner] = startHumanGame();
    creator.waitFor("Waiting for opponent (X) to move.");

    const TmuxPane& drain = runInPane(pollDrain(8));
    drain.waitFor("Running 8s test");
    std::this_thread::sleep_for(1s);
    joiner.choose("1C");
    joiner.waitFor(LANDING_QUESTION);
    joiner.choose("1A");
    joiner.waitFor("Waiting for opponent (O) to move.");
    const auto moved = std::chrono::steady_clock::now();

    // While the drain lasts, every poll of the creator's is refused: its screen must not learn
    // of the joiner's move (had its polls gone through, it would within a second).
    bool drained = false;
    while (!drained) {
        const std::string screen = creator.screen();
        ASSERT_FALSE(holds(screen, PIECES_QUESTION)) << "a poll went through the drain:\n"
                                                     << screen;
        drained = holds(drain.screen(), DRAIN_DONE);
        std::this_thread::sleep_for(200ms);
    }
    // Two seconds make two of the creator's polls at least.
    ASSERT_GE(std::chrono::steady_clock::now() - moved, 2s)
        << "the drain ended too soon after the move to show anything";

    // Then the creator, still in the game and not back at the start question, is asked for its
    // move.
    const std::string screen = creator.waitFor(PIECES_QUESTION);
    EXPECT_FALSE(holds(screen, START_QUESTION)) << screen;
    creator.send("Escape");
    expectGoodbye(creator);
}

}  // namespace
}  // namespace karvel::terminal::play
