#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GameService.h"
#include "HttpMessage.h"
#include "Reply.h"

namespace karvel::service::server {

// Turns one HTTP request under "/api" into a game operation: picks the endpoint of the table in
// Endpoints.cpp from the method and path, and gives its reply. Bad input gives a 4xx reply, a
// database out of reach or full a 5xx reply with its message; only a fault in the service throws.
class ApiRouter {
public:
    explicit ApiRouter(GameService& games);

    // A request whose `match` classifyRequest made.
    Reply route(const HttpRequest& request);
    // The body of a 200 reply when it can be given without waiting on storage (a poll of a game
    // held in memory); empty otherwise. Never throws.
    std::optional<std::string> routeFromMemory(const HttpRequest& request);
    // The same for a request not yet classified, which they classify first.
    Reply route(std::string_view method, std::string_view target, const std::string& body);
    std::optional<std::string> routeFromMemory(std::string_view method, std::string_view target);

private:
    Reply dispatch(const HttpRequest& request);

    GameService& games_;
};

// How the server should treat a request before the router sees it, from its endpoint's row;
// refusals by path or method are answered on the network threads. The endpoint pattern is
// static text. The target's match goes with the class, for the router to use.
RequestClass classifyRequest(std::string_view method, std::string_view target);

}  // namespace karvel::service::server
