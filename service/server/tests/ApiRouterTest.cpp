/*
 * Checks classifyRequest against a table of method and target pairs, comparing the lane, the
 * rate-limit flag and the endpoint label of each. The query string is ignored for the label, and a
 * trailing slash after the game id folds into "/api/game/{id}". A trailing slash after "ai/move"
 * stays in the label. The game id and any player id become placeholders. A path under /api/game/
 * that names no route falls to "other" on the network lane. Of these cases, only POST /api/create
 * is rate limited.
 */
#include <gtest/gtest.h>

#include "ApiRouter.h"

namespace karvel::service::server {
namespace {

TEST(ApiRouterTest, RequestsAreClassedByEndpointAndMethod) {
    // A hexadecimal id with hyphens, used as the game segment of every game route in the table.
    const std::string game = "/api/game/0b6e1a1c-3d36-4e2e-9c51-34b1b1e2a0f1";
    struct Case {
        const char* method;
        std::string target;
        Lane lane;
        bool rateLimited;
        std::string_view endpoint;
    };
    const Case cases[] = {
        {"GET", "/api/status", Lane::network, false, "/api/status"},
        {"GET", "/api/status?x=1", Lane::network, false, "/api/status"},
        {"POST", "/api/create", Lane::writes, true, "/api/create"},
        {"GET", "/api/create", Lane::network, false, "/api/create"},  // 405 without storage
        {"GET", game, Lane::reads, false, "/api/game/{id}"},
        {"GET", game + "/", Lane::reads, false, "/api/game/{id}"},
        {"GET", game + "/join", Lane::writes, false, "/api/game/{id}/join"},
        {"GET", game + "/ai/join", Lane::writes, false, "/api/game/{id}/ai/join"},
        {"POST", game + "/move", Lane::writes, false, "/api/game/{id}/move"},
        {"POST", game + "/ai/move/", Lane::writes, false, "/api/game/{id}/ai/move/"},
        {"GET", game + "/pass/" + std::string(32, 'a'), Lane::writes, false,
         "/api/game/{id}/pass/{player}"},
        {"GET", "/nothing", Lane::network, false, "other"},
        {"GET", game + "/other", Lane::network, false, "other"},
    };
    // Each expectation streams the method and target, so a failure names the row that broke.
    for (const Case& c : cases) {
        const RequestClass kind = classifyRequest(c.method, c.target);
        EXPECT_EQ(kind.lane, c.lane) << c.method << ' ' << c.target;
        EXPECT_EQ(kind.rateLimited, c.rateLimited) << c.method << ' ' << c.target;
        EXPECT_EQ(kind.endpoint, c.endpoint) << c.method << ' ' << c.target;
    }
}

}  // namespace
}  // namespace karvel::service::server
