// Join codes, a wait cancelled, presence, absence and claims over HTTPS against the real service,
// with a one-second abandonment time.
#include <cctype>
#include <chrono>
#include <thread>

#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

// Every test restarts the service with a one-second abandonment time, so an absence is reported
// after seconds, not minutes.
class PlayingAPersonTest : public ServiceFixture {
protected:
    void SetUp() override { start({"--timeout", "2", "--threads", "2", "--abandon-seconds", "1"}); }

    // Builds `/api/game/{id}/{what}/{player}`, the form shared by leave, presence and claim.
    HttpReply request(const std::string& what, const Seat& seat) const {
        return service_->client().get("/api/game/" + seat.gameId + "/" + what + "/" + seat.player);
    }
};

TEST_F(PlayingAPersonTest, ACodeLeadsToItsGameAndAWaitCancelledRefusesTheJoin) {
    const HttpReply created =
        service_->client().post("/api/create", nlohmann::json{{"startingAs", 1}}.dump());
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = created.json().at("id").get<std::string>();
    std::string code = created.json().at("code").get<std::string>();
    // Nine characters, the length of codes such as "2222-2222" below.
    ASSERT_EQ(code.size(), 9U) << created.body;
    // The code is lowercased before the lookup, so a 200 shows that resolution ignores letter
    // case.
    for (char& c : code) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const HttpReply resolved = service_->client().get("/api/code/" + code);
    ASSERT_EQ(resolved.status, 200) << resolved.body;
    EXPECT_EQ(resolved.json(), (nlohmann::json{{"id", id}}));
    // A well-formed code naming no game gets 404, while "UUUU-UUUU" is expected to get 400
    // instead.
    const HttpReply unknown = service_->client().get("/api/code/2222-2222");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.json().value("message", ""), "No game has this code");
    EXPECT_EQ(service_->client().get("/api/code/UUUU-UUUU").status, 400);

    const Seat creator{id, created.json().at("player").get<std::string>(), 1};
    // The creator leaves before anyone joined; the game goes to state 2, and a later join is
    // refused with 409 and the cancellation message.
    const HttpReply cancelled = request("leave", creator);
    ASSERT_EQ(cancelled.status, 200) << cancelled.body;
    EXPECT_EQ(cancelled.json().at("state"), 2);
    const HttpReply refused = service_->client().get("/api/game/" + id + "/join");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.json().value("message", ""), "The game was cancelled by its creator");
}

TEST_F(PlayingAPersonTest, AnOpponentSilentOnTheirTurnIsReportedThenTheGameIsClaimed) {
    // X, created as team 2, moves first; after its move it is O's turn.
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    ASSERT_EQ(move(x, Move{{0, 2}, {0, 0}}).status, 200);  // O to move
    // A player id that holds no seat in this game gets 403.
    EXPECT_EQ(request("presence", Seat{x.gameId, "00112233445566778899aabbccddeeff", 2}).status,
              403);
    EXPECT_EQ(request("claim", o).status, 409);  // on O's own turn

    // X stays, O says nothing: polls come to name O, for a growing time.
    nlohmann::json polled;
    // The loop polls for up to 10 seconds, well past the one-second abandonment time; each
    // presence call keeps X counted as present, so only O can come to be named absent.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        const HttpReply present = request("presence", x);
        ASSERT_EQ(present.status, 200) << present.body;
        polled = get(x.gameId).json();
        if (polled.contains("absent")) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(polled.contains("absent")) << polled;
    // Team 1 (O) is named, silent for at least the one-second threshold.
    EXPECT_EQ(polled["absent"]["team"], 1) << polled;
    EXPECT_GE(polled["absent"]["seconds"], 1) << polled;

    // X claims the game; the reply and the stored game both name team 1 as abandoned, the game is
    // ended (state 2), and absence is no longer reported.
    const HttpReply claimed = request("claim", x);
    ASSERT_EQ(claimed.status, 200) << claimed.body;
    EXPECT_EQ(claimed.json().at("abandoned"), 1);
    const nlohmann::json ended = get(x.gameId).json();
    EXPECT_EQ(ended.at("state"), 2);
    EXPECT_EQ(ended.at("abandoned"), 1);
    EXPECT_FALSE(ended.contains("absent"));
    // A second claim on the ended game gets 409, and its analysis is available.
    EXPECT_EQ(request("claim", x).status, 409);  // once only
    EXPECT_EQ(service_->client().get("/api/game/" + x.gameId + "/analysis").status, 200);
}

}  // namespace
}  // namespace karvel::service::server::testing
