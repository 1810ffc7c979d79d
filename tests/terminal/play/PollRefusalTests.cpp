// A poll the service refuses for the moment (429 with Retry-After) is waited out: the game goes
// on, without the start question.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "PlayFixture.h"
#include "Shell.h"

namespace karvel::terminal::play {
namespace {

using namespace std::chrono_literals;

// Polls from the client's own address, a few a second for some seconds, so that the client's
// polls find the poll allowance spent. Spelt with a trailing slash, these are told apart from
// the client's in the log; a few a second leave the address's own log lines to the client's.
std::string pollDrain() {
    const std::string url = "https://localhost:" + std::to_string(KARVEL_TEST_PORT) +
                            "/api/game/00000000-0000-4000-8000-000000000000/";
    return "for i in $(seq 24); do curl -s -o /dev/null --cacert " +
           shellQuote(std::string(KARVEL_TEST_CERTS) + "/ca.pem") + " " + shellQuote(url) +
           "; sleep 0.25; done; echo drained; sleep 60";
}

bool logHolds(const std::filesystem::path& log, const std::string& text) {
    std::ifstream file(log);
    std::stringstream content;
    content << file.rdbuf();
    return content.str().find(text) != std::string::npos;
}

TEST_F(Play, APollAnsweredTooManyRequestsIsWaitedOutAndTheGameGoesOn) {
    // One poll a second and a burst of three: the client alone stays within it.
    startService({"--poll-rate", "1", "--poll-burst", "3"});
    const auto [creator, joiner] = startHumanGame();
    creator.waitFor("Waiting for opponent (X) to move.");

    const TmuxPane& drain = runInPane(pollDrain());
    drain.waitFor("drained", 60s);
    const std::string clientRefused = "\"GET /api/game/-\" 429 ";
    for (int wait = 0; wait < 100 && !logHolds(dir_ / "service.log", clientRefused); ++wait) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(logHolds(dir_ / "service.log", clientRefused))
        << "no poll of the client's was refused";

    // The creator is still in the game, not back at the start question: the joiner's move
    // reaches its screen and it is asked for its own.
    joiner.waitFor(PIECES_QUESTION);
    joiner.choose("1C");
    joiner.waitFor(LANDING_QUESTION);
    joiner.choose("1A");
    const std::string screen = creator.waitFor(PIECES_QUESTION);
    EXPECT_FALSE(holds(screen, START_QUESTION)) << screen;
    creator.send("Escape");
    expectGoodbye(creator);
}

}  // namespace
}  // namespace karvel::terminal::play
