#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "GameService.h"
#include "HttpMessage.h"
#include "Reply.h"

namespace karvel::service::server {

// One request as an endpoint receives it: the ids its path carried, and its body.
struct EndpointCall {
    GameService& games;
    const std::string& gameId;    // from {id} in the pattern; empty when it has none
    const std::string& playerId;  // from {player}
    const std::string& code;      // from {code}, as typed
    const std::string& body;
};

// Everything the service knows of one endpoint; adding an endpoint is adding a row to the table
// in Endpoints.cpp (and the GameService method it calls).
struct Endpoint {
    std::string_view method;
    // The path, with {id} for a game id, {player} for a player id and {code} for a join code;
    // also the name of the endpoint in logs and metrics, so it never holds ids.
    std::string_view pattern;
    Lane lane;            // where it is handled: see Lane
    Allowance allowance;  // which of the client address's allowances it draws on
    Reply (*call)(const EndpointCall& call);
    // The body of the 200 reply when memory holds it, for a read that can be answered without
    // storage; empty otherwise. Null for endpoints that always need the store.
    std::optional<std::string> (*callFromMemory)(const EndpointCall& call) = nullptr;
};

std::span<const Endpoint> endpoints();

}  // namespace karvel::service::server
