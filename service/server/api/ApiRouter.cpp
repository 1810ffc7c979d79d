#include "ApiRouter.h"

#include <vector>

#include "AccessLog.h"
#include "Endpoints.h"

namespace karvel::service::server {
namespace {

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

bool isPlaceholder(std::string_view part) {
    return part.size() > 2 && part.front() == '{' && part.back() == '}';
}

// An endpoint's pattern, split once.
struct Pattern {
    const Endpoint* endpoint;
    std::vector<std::string_view> parts;  // parts[0] is the empty text before the leading slash
    std::size_t firstPlaceholder;         // parts.size() when there is none
};

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> all = [] {
        std::vector<Pattern> made;
        for (const Endpoint& endpoint : endpoints()) {
            std::vector<std::string_view> parts = splitPath(endpoint.pattern);
            while (!parts.empty() && parts.back().empty()) {
                parts.pop_back();
            }
            std::size_t first = 0;
            while (first < parts.size() && !isPlaceholder(parts[first])) {
                ++first;
            }
            made.push_back({&endpoint, std::move(parts), first});
        }
        return made;
    }();
    return all;
}

// The endpoint a target names, with the ids in it; the method is not looked at.
struct RoutedTarget {
    const Endpoint* endpoint = nullptr;
    std::string_view gameId;
    std::string_view playerId;
};

RoutedTarget routeTarget(std::string_view target) {
    const std::vector<std::string_view> parts = splitPath(target.substr(0, target.find('?')));
    for (const Pattern& pattern : patterns()) {
        // Trailing slashes are accepted after an id: the AI move endpoint is named with one.
        std::size_t count = parts.size();
        while (count > pattern.firstPlaceholder + 1 && parts[count - 1].empty()) {
            --count;
        }
        if (count != pattern.parts.size()) {
            continue;
        }
        RoutedTarget routed{pattern.endpoint, {}, {}};
        bool fits = true;
        for (std::size_t i = 0; i < count && fits; ++i) {
            if (pattern.parts[i] == "{id}") {
                routed.gameId = parts[i];
            } else if (pattern.parts[i] == "{player}") {
                routed.playerId = parts[i];
            } else {
                fits = pattern.parts[i] == parts[i];
            }
        }
        if (fits) {
            return routed;
        }
    }
    return {};
}

}  // namespace

ApiRouter::ApiRouter(GameService& games) : games_(games) {}

Reply ApiRouter::route(std::string_view method, std::string_view target, const std::string& body) {
    try {
        return dispatch(method, target, body);
    } catch (const StorageFailure& failure) {
        writeEventLine(std::string("storage: ") + failure.what());
        return rejection(failure.rejection());
    }
}

std::optional<std::string> ApiRouter::routeFromMemory(std::string_view method,
                                                      std::string_view target) {
    const RoutedTarget routed = routeTarget(target);
    if (routed.endpoint == nullptr || routed.endpoint->callFromMemory == nullptr ||
        method != routed.endpoint->method) {
        return std::nullopt;
    }
    try {
        const std::string gameId(routed.gameId);
        const std::string playerId(routed.playerId);
        return routed.endpoint->callFromMemory({games_, gameId, playerId, {}});
    } catch (const std::exception&) {
        return std::nullopt;  // the worker answers it, and reports what went wrong
    }
}

Reply ApiRouter::dispatch(std::string_view method, std::string_view target,
                          const std::string& body) {
    const RoutedTarget routed = routeTarget(target);
    if (routed.endpoint == nullptr) {
        return rejection({404, "No such endpoint"});
    }
    if (method != routed.endpoint->method) {
        return rejection({405, "This endpoint takes another method"});
    }
    const std::string gameId(routed.gameId);
    const std::string playerId(routed.playerId);
    return routed.endpoint->call({games_, gameId, playerId, body});
}

RequestClass classifyRequest(std::string_view method, std::string_view target) {
    const RoutedTarget routed = routeTarget(target);
    if (routed.endpoint == nullptr) {
        return {Lane::network, Allowance::common, "other"};
    }
    if (method != routed.endpoint->method) {
        // Refused by method alone, without storage.
        return {Lane::network, Allowance::common, routed.endpoint->pattern};
    }
    return {routed.endpoint->lane, routed.endpoint->allowance, routed.endpoint->pattern};
}

}  // namespace karvel::service::server
