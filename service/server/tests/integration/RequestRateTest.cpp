// Every request counts against its client address's token bucket, before any work is queued.
#include <chrono>
#include <string>

#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

constexpr const char* kFlooder = "127.0.0.2";
constexpr const char* kPlayer = "127.0.0.3";

class RequestRateTest : public ServiceFixture {
protected:
    void SetUp() override {
        start({"--threads", "2", "--request-rate", "1", "--request-burst", "20"});
    }
};

TEST_F(RequestRateTest, OneAddressPollingFlatOutIsRefusedWhileAnotherPollsOnNormally) {
    const Seat game = create(1);
    const HttpsClient flooder = service_->client(kFlooder);
    // Well-formed ids of no game, each costing a lookup until the bucket is empty.
    const std::string unknown = "/api/game/00000000-0000-4000-8000-000000000000";
    HttpReply reply;
    int answered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; answered < 100 && reply.status != 429; ++answered) {
        reply = flooder.get(unknown);
        ASSERT_TRUE(reply.status == 404 || reply.status == 429) << reply.body;
    }
    ASSERT_EQ(reply.status, 429);
    // The whole burst, however fast the requests came: tokens only come back.
    EXPECT_GE(answered, 21);
    // The burst, and one more a second while it lasted.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(answered, 21 + seconds.count());
    EXPECT_FALSE(reply.json().value("message", "").empty());
    EXPECT_GE(std::stoi(reply.retryAfter), 1);
    // The status and malformed ids count too: refusals are cheap, but not free. A token comes
    // back each second, so one of them may go through.
    int refused = 0;
    for (const char* target : {"/api/status", "/api/game/not-an-id", "/api/status"}) {
        refused += flooder.get(target).status == 429 ? 1 : 0;
    }
    EXPECT_GE(refused, 2);

    const HttpsClient player = service_->client(kPlayer);
    for (int poll = 0; poll < 5; ++poll) {
        const HttpReply polled = player.get("/api/game/" + game.gameId);
        EXPECT_EQ(polled.status, 200) << polled.body;
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
