#include "Endpoints.h"

#include "RequestBody.h"

namespace karvel::service::server {
namespace {

Reply createGame(const EndpointCall& call) {
    const auto request = parseObject(call.body);
    const auto team = request ? smallInteger(*request, "startingAs") : std::nullopt;
    if (!team) {
        return malformed("expected a JSON object with the integer member startingAs");
    }
    return call.games.create(*team);
}

Reply moveInGame(const EndpointCall& call) {
    const auto request = parseObject(call.body);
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
    return call.games.move(call.gameId, *player, Move{*from, *to});
}

Reply aiMoveInGame(const EndpointCall& call) {
    const auto request = parseObject(call.body);
    const auto player = request ? stringMember(*request, "player") : std::nullopt;
    const auto level = request ? smallInteger(*request, "level") : std::nullopt;
    if (!player || !level) {
        return malformed("expected the members player (string) and level (integer)");
    }
    return call.games.aiMove(call.gameId, *player, *level);
}

// The status and refusals need no storage and are answered on the network threads, polls on
// the read workers (a game's turns too), changes on the write workers; creating games is
// costly, and so is looking up a join code, so that codes cannot be guessed at speed. Analyses
// and hints are searches like the AI's moves: they run where those run, and are costly too.
// Presence may write the time a player was heard from, so it runs with the changes. Polls,
// mostly answered from memory, have an allowance of their own for the many players behind one
// address; a game's turns are read like a poll.
constexpr Allowance kCostly = Allowance::costly;
constexpr Allowance kCommon = Allowance::common;
constexpr Allowance kPoll = Allowance::poll;

const Endpoint kEndpoints[] = {
    {"GET", "/api/status", Lane::network, kCommon,
     [](const EndpointCall& c) { return c.games.status(); }},
    {"POST", "/api/create", Lane::writes, kCostly, createGame},
    {"GET", "/api/code/{code}", Lane::reads, kCostly,
     [](const EndpointCall& c) { return c.games.resolveCode(c.code); }},
    {"GET", "/api/game/{id}", Lane::reads, kPoll,
     [](const EndpointCall& c) { return c.games.get(c.gameId); },
     [](const EndpointCall& c) { return c.games.getFromMemory(c.gameId); }},
    {"GET", "/api/game/{id}/join", Lane::writes, kCommon,
     [](const EndpointCall& c) { return c.games.join(c.gameId); }},
    {"GET", "/api/game/{id}/ai/join", Lane::writes, kCommon,
     [](const EndpointCall& c) { return c.games.aiJoin(c.gameId); }},
    {"POST", "/api/game/{id}/move", Lane::writes, kCommon, moveInGame},
    {"POST", "/api/game/{id}/ai/move/", Lane::writes, kCommon, aiMoveInGame},
    {"GET", "/api/game/{id}/pass/{player}", Lane::writes, kCommon,
     [](const EndpointCall& c) { return c.games.pass(c.gameId, c.playerId); }},
    {"GET", "/api/game/{id}/leave/{player}", Lane::writes, kCommon,
     [](const EndpointCall& c) { return c.games.leave(c.gameId, c.playerId); }},
    {"GET", "/api/game/{id}/turns", Lane::reads, kPoll,
     [](const EndpointCall& c) { return c.games.turns(c.gameId); }},
    {"GET", "/api/game/{id}/presence/{player}", Lane::writes, kCommon,
     [](const EndpointCall& c) { return c.games.presence(c.gameId, c.playerId); }},
    {"GET", "/api/game/{id}/claim/{player}", Lane::writes, kCommon,
     [](const EndpointCall& c) { return c.games.claim(c.gameId, c.playerId); }},
    {"GET", "/api/game/{id}/analysis", Lane::writes, kCostly,
     [](const EndpointCall& c) { return c.games.analysis(c.gameId); }},
    {"GET", "/api/game/{id}/hint/{player}", Lane::writes, kCostly,
     [](const EndpointCall& c) { return c.games.hint(c.gameId, c.playerId); }},
};

}  // namespace

std::span<const Endpoint> endpoints() {
    return kEndpoints;
}

}  // namespace karvel::service::server
