// Many players behind one address (a classroom, a carrier's NAT), polling as the client does,
// are all answered with the default limits, while one address polling flat out is still cut.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kClassroom = "127.0.0.2";
constexpr const char* kFlooder = "127.0.0.3";
constexpr int kPlayers = 200;
constexpr int kConnections = 20;  // each carrying the polls of kPlayers / kConnections players
constexpr auto kPlayTime = 60s;
constexpr int kGames = 10;       // each watched by kPlayers / kGames of them
constexpr int kPollBurst = 300;  // the service's default, as the poll rate a second

class ManyPlayersTest : public ServiceFixture {
protected:
    void SetUp() override {
        // The service's default limits back in place of the ones the tests lift.
        start({"--threads", "2", "--request-rate", "20", "--request-burst", "60", "--poll-rate",
               std::to_string(kPollBurst), "--poll-burst", std::to_string(kPollBurst)});
    }
};

TEST_F(ManyPlayersTest, TwoHundredPlayersPollingFromOneAddressAreAllAnsweredWhileAFloodIsCut) {
    std::vector<std::string> games;
    for (int i = 0; i < kGames; ++i) {
        const Seat seat = create(1);
        join(seat.gameId);
        games.push_back("/api/game/" + seat.gameId);
    }
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::atomic<int> failed{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> connections;
    for (int c = 0; c < kConnections; ++c) {
        connections.emplace_back([&, c] {
            KeptAliveClient client(service_->port(), testCerts().caFile, kClassroom);
            const int players = kPlayers / kConnections;
            // Players' seconds do not start together: this connection's are spread over it.
            const auto step = std::chrono::duration_cast<Clock::duration>(1s) / players;
            Clock::time_point next = start + c * step / kConnections;
            for (int poll = 0; next < start + kPlayTime; ++poll, next += step) {
                std::this_thread::sleep_until(next);
                const int player = c * players + poll % players;
                const int status =
                    client.get(games[static_cast<std::size_t>(player % kGames)]).status;
                (status == 200 ? answered : status == 429 ? refused : failed) += 1;
            }
        });
    }
    // Midway, another address polls flat out on one connection.
    std::this_thread::sleep_until(start + kPlayTime / 2);
    KeptAliveClient flooder(service_->port(), testCerts().caFile, kFlooder);
    int floodAnswered = 0;
    int floodRefused = 0;
    const Clock::time_point floodStart = Clock::now();
    while (floodRefused < 20 && floodAnswered < 100 * kPollBurst) {
        const int status = flooder.get(games.front()).status;
        ASSERT_TRUE(status == 200 || status == 429) << status;
        (status == 200 ? floodAnswered : floodRefused) += 1;
    }
    const auto floodSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - floodStart).count();
    for (std::thread& connection : connections) {
        connection.join();
    }

    EXPECT_EQ(refused, 0);
    EXPECT_EQ(failed, 0);
    // As many polls as the machine could make, up to one a second per player.
    EXPECT_GT(answered, kPlayers * 30);
    EXPECT_EQ(floodRefused, 20);
    // The burst, and the poll rate for as long as it went on.
    EXPECT_LE(floodAnswered, kPollBurst * (2 + floodSeconds));
}

}  // namespace
}  // namespace karvel::service::server::testing
