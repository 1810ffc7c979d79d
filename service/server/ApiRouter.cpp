/*
 * Maps HTTP requests under "/api" to GameService calls. routeTarget splits the path into an
 * Endpoint plus the ids it carries, and traitsOf gives each endpoint its method, lane and log
 * pattern. ApiRouter::route and routeFromMemory, classifyRequest and dispatch all build on these
 * two. Body parsing only accepts JSON objects and bounded integers, and each failure gives a 400
 * reply naming what was expected. A StorageFailure becomes a reply with its own status, and any
 * other exception is left to propagate.
 */
#include "ApiRouter.h"

#include <optional>
#include <vector>

#include "LogWriter.h"

namespace karvel::service::server {
namespace {

// Board coordinates are tiny; anything far outside is refused before it reaches the rules.
constexpr std::int64_t kCoordinateBound = 1000;

// Empty parts are kept: "/api/status" gives "", "api", "status", and a trailing slash adds a final
// "". Looping while `start <= size` is what produces that last empty part.
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// With no '?', find gives npos and the whole target is kept.
std::string_view withoutQuery(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::optional<nlohmann::json> parseObject(const std::string& body) {
    // Exceptions are switched off, so bad JSON comes back as a discarded value instead of
    // throwing; arrays, strings and numbers at the top level are refused too.
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// Floats, strings and missing keys all give nullopt. Both branches cap the magnitude at 1000, so
// the cast to int32 cannot overflow; for example, 5000 or -2000 gives nullopt.
std::optional<std::int32_t> smallInteger(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    // Non-negative integers parsed from text are stored unsigned by nlohmann::json, so this branch
    // takes them; reading a huge unsigned value as int64 would wrap.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value <= kCoordinateBound ? std::optional<std::int32_t>(value) : std::nullopt;
    }
    const auto value = found->get<std::int64_t>();
    return value >= -kCoordinateBound && value <= kCoordinateBound
               ? std::optional<std::int32_t>(value)
               : std::nullopt;
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Both x and y must be present and in bounds; other members of the object are ignored.
std::optional<Position> positionMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object()) {
        return std::nullopt;
    }
    const auto x = smallInteger(*found, "x");
    const auto y = smallInteger(*found, "y");
    if (!x || !y) {
        return std::nullopt;
    }
    return Position{*x, *y};
}

Reply malformed(const std::string& what) {
    return rejection(400, "Malformed request: " + what);
}

Reply createGame(GameService& games, const std::string& body) {
    const auto request = parseObject(body);
    const auto team = request ? smallInteger(*request, "startingAs") : std::nullopt;
    if (!team) {
        return malformed("expected a JSON object with the integer member startingAs");
    }
    return games.create(*team);
}

// The body must be {"player": string, "move": {"from": {x, y}, "to": {x, y}}}. The checks run from
// the outside in, so each message names the first layer that failed.
Reply moveInGame(GameService& games, const std::string& gameId, const std::string& body) {
    const auto request = parseObject(body);
    if (!request) {
        return malformed("expected a JSON object with player and move");
    }
    const auto player = stringMember(*request, "player");
    const auto moveObject = request->find("move");
    if (!player || moveObject == request->end() || !moveObject->is_object()) {
        return malformed("expected the members player (string) and move (object)");
    }
    const auto from = positionMember(*moveObject, "from");
    const auto to = positionMember(*moveObject, "to");
    if (!from || !to) {
        return malformed("move needs from and to, each an object with integers x and y");
    }
    return games.move(gameId, *player, Move{*from, *to});
}

Reply aiMoveInGame(GameService& games, const std::string& gameId, const std::string& body) {
    const auto request = parseObject(body);
    const auto player = request ? stringMember(*request, "player") : std::nullopt;
    const auto level = request ? smallInteger(*request, "level") : std::nullopt;
    if (!player || !level) {
        return malformed("expected the members player (string) and level (integer)");
    }
    return games.aiMove(gameId, *player, *level);
}

enum class Endpoint { status, create, game, join, aiJoin, move, aiMove, pass, unknown };

// Which endpoint a target names, with the ids in it; the method is not looked at.
struct RoutedTarget {
    Endpoint endpoint = Endpoint::unknown;
    std::string_view gameId;
    std::string_view playerId;
};

// For example, "/api/game/abc/ai/move/" splits into "", "api", "game", "abc", "ai", "move", "".
// The trailing "" is dropped, which gives aiMove with gameId "abc". The returned views point into
// `target`, so they are valid only while `target` is.
RoutedTarget routeTarget(std::string_view target) {
    const std::vector<std::string_view> parts = splitPath(withoutQuery(target));
    // parts[0] is the empty text before the leading slash.
    if (parts.size() < 3 || !parts[0].empty() || parts[1] != "api") {
        return {};
    }
    const std::size_t count = parts.size();
    // Only exact three-part paths match here, so "/api/status/" has four parts and falls through
    // to the "game" check, which refuses it.
    if (count == 3 && parts[2] == "status") {
        return {Endpoint::status, {}, {}};
    }
    if (count == 3 && parts[2] == "create") {
        return {Endpoint::create, {}, {}};
    }
    // The count check guarantees that parts[3] exists before it is read.
    if (count < 4 || parts[2] != "game") {
        return {};
    }
    const std::string_view gameId = parts[3];
    // Trailing slashes are accepted: the AI move endpoint is named with one.
    std::vector<std::string_view> rest(parts.begin() + 4, parts.end());
    while (!rest.empty() && rest.back().empty()) {
        rest.pop_back();
    }
    if (rest.empty()) {
        return {Endpoint::game, gameId, {}};
    }
    if (rest.size() == 1 && rest[0] == "join") {
        return {Endpoint::join, gameId, {}};
    }
    if (rest.size() == 2 && rest[0] == "ai" && rest[1] == "join") {
        return {Endpoint::aiJoin, gameId, {}};
    }
    if (rest.size() == 1 && rest[0] == "move") {
        return {Endpoint::move, gameId, {}};
    }
    if (rest.size() == 2 && rest[0] == "ai" && rest[1] == "move") {
        return {Endpoint::aiMove, gameId, {}};
    }
    // Trailing empty parts were removed above, so the player id here is never empty.
    if (rest.size() == 2 && rest[0] == "pass") {
        return {Endpoint::pass, gameId, rest[1]};
    }
    return {};
}

struct EndpointTraits {
    std::string_view pattern;
    bool post;  // else GET
    Lane lane;
};

// Each pattern is static text with the ids replaced by placeholders, so callers may keep the view.
// Unknown targets get "other" on the network lane.
EndpointTraits traitsOf(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::status:
            return {"/api/status", false, Lane::network};
        case Endpoint::create:
            return {"/api/create", true, Lane::writes};
        case Endpoint::game:
            return {"/api/game/{id}", false, Lane::reads};
        case Endpoint::join:
            return {"/api/game/{id}/join", false, Lane::writes};
        case Endpoint::aiJoin:
            return {"/api/game/{id}/ai/join", false, Lane::writes};
        case Endpoint::move:
            return {"/api/game/{id}/move", true, Lane::writes};
        case Endpoint::aiMove:
            return {"/api/game/{id}/ai/move/", true, Lane::writes};
        case Endpoint::pass:
            return {"/api/game/{id}/pass/{player}", false, Lane::writes};
        case Endpoint::unknown:
            break;
    }
    return {"other", false, Lane::network};
}

// Exact, case-sensitive comparison; HEAD or OPTIONS never fit any endpoint.
bool methodFits(std::string_view method, const EndpointTraits& traits) {
    return method == (traits.post ? "POST" : "GET");
}

}  // namespace

ApiRouter::ApiRouter(GameService& games) : games_(games) {}

// A StorageFailure's public message goes to the client and its what() text goes to the log. Any
// other exception leaves this method.
Reply ApiRouter::route(std::string_view method, std::string_view target, const std::string& body) {
    try {
        return dispatch(method, target, body);
    } catch (const StorageFailure& failure) {
        logLine(std::string("storage: ") + failure.what() + '\n');
        return rejection(failure.status(), failure.message());
    }
}

std::optional<std::string> ApiRouter::routeFromMemory(std::string_view method,
                                                      std::string_view target) {
    const RoutedTarget routed = routeTarget(target);
    // Only GET on a single game can be answered from memory; every other request goes through
    // dispatch.
    if (routed.endpoint != Endpoint::game || !methodFits(method, traitsOf(routed.endpoint))) {
        return std::nullopt;
    }
    try {
        return games_.getFromMemory(std::string(routed.gameId));
    } catch (const std::exception&) {
        return std::nullopt;  // the worker answers it, and reports what went wrong
    }
}

Reply ApiRouter::dispatch(std::string_view method, std::string_view target,
                          const std::string& body) {
    const RoutedTarget routed = routeTarget(target);
    // Unknown paths are answered before the method check, so an unknown POST gets 404 rather than
    // 405.
    if (routed.endpoint == Endpoint::unknown) {
        return rejection(404, "No such endpoint");
    }
    if (!methodFits(method, traitsOf(routed.endpoint))) {
        return rejection(405, "This endpoint takes another method");
    }
    // Copied because the view points into the caller's target.
    const std::string gameId(routed.gameId);
    switch (routed.endpoint) {
        case Endpoint::status:
            return games_.status();
        case Endpoint::create:
            return createGame(games_, body);
        case Endpoint::game:
            return games_.get(gameId);
        case Endpoint::join:
            return games_.join(gameId);
        case Endpoint::aiJoin:
            return games_.aiJoin(gameId);
        case Endpoint::move:
            return moveInGame(games_, gameId, body);
        case Endpoint::aiMove:
            return aiMoveInGame(games_, gameId, body);
        case Endpoint::pass:
            return games_.pass(gameId, std::string(routed.playerId));
        case Endpoint::unknown:
            break;
    }
    // Reached only for Endpoint::unknown, which is already answered above.
    return rejection(404, "No such endpoint");
}

RequestClass classifyRequest(std::string_view method, std::string_view target) {
    const RoutedTarget routed = routeTarget(target);
    const EndpointTraits traits = traitsOf(routed.endpoint);
    // An unknown path with GET fits the "other" traits and still lands on the network lane through
    // traitsOf.
    if (!methodFits(method, traits)) {
        // Refused by method or path alone, without storage.
        return {Lane::network, false, traits.pattern};
    }
    // Only a correctly sent POST to create is flagged for rate limiting.
    return {traits.lane, routed.endpoint == Endpoint::create, traits.pattern};
}

std::string loggableTarget(std::string_view target) {
    // Everything after the first "/pass/" is masked, query included: "/api/game/g1/pass/p9?x=1"
    // logs as "/api/game/g1/pass/-".
    const std::size_t pass = target.find("/pass/");
    if (pass == std::string_view::npos) {
        return std::string(target);
    }
    return std::string(target.substr(0, pass)) + "/pass/-";
}

}  // namespace karvel::service::server
