/*
 * Tests how ApiRouter sorts requests and when it answers polls from memory. The first test runs a
 * table of method and target pairs through classifyRequest and compares the lane, allowance and
 * endpoint label of each. The second creates a game through a GameService over a store file in a
 * temporary directory. It then checks that routeFromMemory answers a poll of that game exactly as
 * route does, and declines every other request.
 */
#include <gtest/gtest.h>

#include "ApiRouter.h"
#include "OpenGameStore.h"
#include "TempDir.h"

namespace karvel::service::server {
namespace {

TEST(ApiRouterTest, RequestsAreClassedByEndpointAndMethod) {
    // The id is well formed but no game is created for it; this test uses no store.
    const std::string game = "/api/game/0b6e1a1c-3d36-4e2e-9c51-34b1b1e2a0f1";
    struct Case {
        const char* method;
        std::string target;
        Lane lane;
        Allowance allowance;
        std::string_view endpoint;
    };
    constexpr Allowance kCommon = Allowance::common;
    constexpr Allowance kPoll = Allowance::poll;  // polls alone have the large allowance
    constexpr Allowance kCostly = Allowance::costly;
    // The table shows that query strings are dropped, a trailing slash maps to the same endpoint,
    // and id and 32-character player segments become placeholders. One exception is that the
    // ai/move label keeps its trailing slash. Unknown paths, including unknown subpaths of a game,
    // become "other" on the network lane.
    const Case cases[] = {
        {"GET", "/api/status", Lane::network, kCommon, "/api/status"},
        {"GET", "/api/status?x=1", Lane::network, kCommon, "/api/status"},
        {"POST", "/api/create", Lane::writes, kCostly, "/api/create"},
        {"GET", "/api/create", Lane::network, kCommon, "/api/create"},  // 405 without storage
        {"GET", game, Lane::reads, kPoll, "/api/game/{id}"},
        {"GET", game + "/", Lane::reads, kPoll, "/api/game/{id}"},
        {"GET", game + "/join", Lane::writes, kCommon, "/api/game/{id}/join"},
        {"GET", game + "/ai/join", Lane::writes, kCommon, "/api/game/{id}/ai/join"},
        {"POST", game + "/move", Lane::writes, kCommon, "/api/game/{id}/move"},
        {"POST", game + "/ai/move/", Lane::writes, kCommon, "/api/game/{id}/ai/move/"},
        {"GET", game + "/pass/" + std::string(32, 'a'), Lane::writes, kCommon,
         "/api/game/{id}/pass/{player}"},
        {"GET", game + "/leave/" + std::string(32, 'a'), Lane::writes, kCommon,
         "/api/game/{id}/leave/{player}"},
        // Read like a poll.
        {"GET", game + "/turns", Lane::reads, kPoll, "/api/game/{id}/turns"},
        {"GET", game + "/presence/" + std::string(32, 'a'), Lane::writes, kCommon,
         "/api/game/{id}/presence/{player}"},
        {"GET", game + "/claim/" + std::string(32, 'a'), Lane::writes, kCommon,
         "/api/game/{id}/claim/{player}"},
        // Limited like creates, so that codes cannot be guessed at speed.
        {"GET", "/api/code/K7QX-M2PD", Lane::reads, kCostly, "/api/code/{code}"},
        // Searches like the AI's moves, and as costly as creating a game.
        {"GET", game + "/analysis", Lane::writes, kCostly, "/api/game/{id}/analysis"},
        {"GET", game + "/hint/" + std::string(32, 'a'), Lane::writes, kCostly,
         "/api/game/{id}/hint/{player}"},
        {"GET", "/nothing", Lane::network, kCommon, "other"},
        {"GET", game + "/other", Lane::network, kCommon, "other"},
    };
    // Each mismatch reports its method and target, so a failing row is identifiable.
    for (const Case& c : cases) {
        const RequestClass kind = classifyRequest(c.method, c.target);
        EXPECT_EQ(kind.lane, c.lane) << c.method << ' ' << c.target;
        EXPECT_EQ(kind.allowance, c.allowance) << c.method << ' ' << c.target;
        EXPECT_EQ(kind.endpoint, c.endpoint) << c.method << ' ' << c.target;
    }
}

// A poll of a game the store holds is answered from memory with what the workers would give;
// everything else goes on to them.
TEST(ApiRouterTest, OnlyPollsOfHeldGamesAreAnsweredFromMemory) {
    const testing::TempDir dir;
    const auto store = openGameStore((dir.path() / "games.db").string(), 1);
    GameService games(*store);
    ApiRouter router(games);
    // The created game's id comes back in the reply body and is used to build every later target.
    const Reply created = router.route("POST", "/api/create", R"({"startingAs":1})");
    const std::string game = "/api/game/" + created.body.at("id").get<std::string>();
    // Before anyone joins, a memory answer already exists and shows state 0.
    const std::optional<std::string> waiting = router.routeFromMemory("GET", game);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(nlohmann::json::parse(*waiting).at("state"), 0);
    // The reply to the AI join is ignored; only its effect on the held game matters.
    router.route("GET", game + "/ai/join", "");

    // The memory answer is taken before the worker route and must equal it, so the join must
    // already show in what memory holds.
    const std::optional<std::string> polled = router.routeFromMemory("GET", game);
    ASSERT_TRUE(polled);
    const Reply worker = router.route("GET", game, "");
    EXPECT_EQ(worker.status, 200);
    EXPECT_EQ(nlohmann::json::parse(*polled), worker.body);
    EXPECT_EQ(worker.body.at("state"), 1);  // the join is seen

    // These targets are declined: a POST to the game, another game endpoint, the status endpoint,
    // a well-formed id the store does not hold, and a malformed id.
    const std::pair<const char*, std::string> elsewhere[] = {
        {"POST", game},
        {"GET", game + "/join"},
        {"GET", "/api/status"},
        {"GET", "/api/game/0b6e1a1c-3d36-4e2e-9c51-34b1b1e2a0f1"},  // no such game
        {"GET", "/api/game/NOT-AN-ID"},
    };
    for (const auto& [method, target] : elsewhere) {
        EXPECT_FALSE(router.routeFromMemory(method, target)) << method << ' ' << target;
    }
}

}  // namespace
}  // namespace karvel::service::server
