// The client and the service resume TLS sessions with each other: the client's library and the
// service's are different, and each was otherwise only tried against a peer of its own kind.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "PlayFixture.h"
#include "TmuxPane.h"

namespace karvel::terminal::play {
namespace {

// A creator waiting for an opponent polls once a second, each time on a new connection: after the
// first full handshake, the status check, the create and every poll resume the session.
TEST_F(Play, EveryRequestAfterTheFirstResumesTheClientsTlsSession) {
    startService();
    const TmuxPane& creator = client();
    createHumanGame(creator);
    constexpr int POLLS = 4;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    TestService::Handshakes counted = service().handshakes();
    while (counted.full + counted.resumed < 2 + POLLS &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        counted = service().handshakes();
    }
    EXPECT_GE(counted.full + counted.resumed, 2 + POLLS);
    EXPECT_EQ(counted.full, 1) << counted.resumed << " resumed";
}

}  // namespace
}  // namespace karvel::terminal::play
