// Every request counts against its client address's token bucket, before any work is queued.
#include <string>

#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

constexpr const char* kFlooder = "127.0.0.2";
constexpr const char* kPlayer = "127.0.0.3";

class RequestRateTest : public ServiceFixture {
protected:
    void SetUp() override {
        start({"--threads", "2", "--request-rate", "2", "--request-burst", "20"});
    }
};

TEST_F(RequestRateTest, OneAddressPollingFlatOutIsRefusedWhileAnotherPollsOnNormally) {
    const Seat game = create(1);
    const HttpsClient flooder = service_->client(kFlooder);
    // Well-formed ids of no game, each costing a lookup until the bucket is empty.
    const std::string unknown = "/api/game/00000000-0000-4000-8000-000000000000";
    HttpReply reply;
    int answered = 0;
    for (; answered < 100 && reply.status != 429; ++answered) {
        reply = flooder.get(unknown);
        ASSERT_TRUE(reply.status == 404 || reply.status == 429) << reply.body;
    }
    ASSERT_EQ(reply.status, 429);
    EXPECT_LE(answered, 21);
    EXPECT_FALSE(reply.json().value("message", "").empty());
    EXPECT_GE(std::stoi(reply.retryAfter), 1);
    // The status and malformed ids count too: refusals are cheap, but not free.
    EXPECT_EQ(flooder.get("/api/status").status, 429);
    EXPECT_EQ(flooder.get("/api/game/not-an-id").status, 429);

    const HttpsClient player = service_->client(kPlayer);
    for (int poll = 0; poll < 5; ++poll) {
        const HttpReply polled = player.get("/api/game/" + game.gameId);
        EXPECT_EQ(polled.status, 200) << polled.body;
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
