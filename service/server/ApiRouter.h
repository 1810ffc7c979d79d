#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GameService.h"
#include "HttpServer.h"

namespace karvel::service::server {

// Turns one HTTP request under "/api" into a game operation: picks the endpoint from the method
// and path, reads the JSON body, and gives the reply. Bad input gives a 4xx reply, a database
// out of reach or full a 5xx reply with its message; only a fault in the service throws.
class ApiRouter {
public:
    explicit ApiRouter(GameService& games);

    Reply route(std::string_view method, std::string_view target, const std::string& body);
    // The body of a 200 reply when it can be given without waiting on storage (a poll of a game
    // held in memory); empty otherwise. Never throws.
    std::optional<std::string> routeFromMemory(std::string_view method, std::string_view target);

private:
    Reply dispatch(std::string_view method, std::string_view target, const std::string& body);

    GameService& games_;
};

// How the server should treat a request before the router sees it: the status and refusals by
// path or method on the network threads, polls on the read workers, changes on the write
// workers; creating games is rate-limited. The endpoint pattern is static text.
RequestClass classifyRequest(std::string_view method, std::string_view target);

// The target as fit for a log: player ids in paths are secrets and are masked.
std::string loggableTarget(std::string_view target);

}  // namespace karvel::service::server
