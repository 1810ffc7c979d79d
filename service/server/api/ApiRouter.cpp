/*
 * Matches a request target against the endpoint table and runs the matching endpoint's call.
 * classifyRequest matches the target once, and its RouteMatch travels inside HttpRequest, so route
 * and routeFromMemory find the endpoint by index without splitting the path again. A match records
 * each id as an offset and length into the target, and valuesOf copies the ids out only when an
 * endpoint is called. A target no pattern fits gets 404, and a method that differs gets 405. A
 * StorageFailure from an endpoint is logged and turned into its rejection. Patterns are split
 * once, on first use, and kept in a function-local static.
 */
#include "ApiRouter.h"

#include <vector>

#include "AccessLog.h"
#include "Endpoints.h"

namespace karvel::service::server {
namespace {

// Splits at every slash and keeps empty pieces, so "/a/" gives "", "a", "" and an empty path gives
// one empty piece; the `<=` makes the text after the last slash a piece even when it is empty. The
// views point into `path`, so they are valid only while its text is.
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

// At least one character must lie between the braces, so "{}" is literal text.
bool isPlaceholder(std::string_view part) {
    return part.size() > 2 && part.front() == '{' && part.back() == '}';
}

// An endpoint's pattern, split once.
struct Pattern {
    const Endpoint* endpoint;
    std::vector<std::string_view> parts;  // parts[0] is the empty text before the leading slash
    std::size_t firstPlaceholder;         // parts.size() when there is none
};

// Trailing empty pieces are dropped from each pattern, so "/api/game/{id}/ai/move/" is stored
// without its final slash. firstPlaceholder marks where matchTarget starts to tolerate trailing
// slashes in a target.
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

// Which of RouteMatch's values a placeholder fills.
int valueSlot(std::string_view placeholder) {
    if (placeholder == "{id}") {
        return 0;
    }
    // Any placeholder other than {id} and {player} fills slot 2.
    return placeholder == "{player}" ? 1 : 2;  // {code}
}

// The offset comes from pointer arithmetic, so `part` must be a view into `target` itself.
RouteMatch::Span spanOf(std::string_view target, std::string_view part) {
    return {static_cast<std::uint32_t>(part.data() - target.data()),
            static_cast<std::uint32_t>(part.size())};
}

// The endpoint a target names, with where its ids lie; the method is not looked at.
RouteMatch matchTarget(std::string_view target) {
    // The query is cut off before splitting; find gives npos without a '?', and substr then keeps
    // the whole target. The pieces stay views into `target`, as spanOf requires.
    const std::vector<std::string_view> parts = splitPath(target.substr(0, target.find('?')));
    const std::vector<Pattern>& all = patterns();
    for (std::size_t index = 0; index < all.size(); ++index) {
        const Pattern& pattern = all[index];
        // Trailing slashes are accepted after an id: the AI move endpoint is named with one.
        std::size_t count = parts.size();
        // For example, "/api/game/X/move/" splits into 6 pieces, and the move pattern's first
        // placeholder is at 3. Empty pieces are stripped while count > 4, leaving 5, which
        // matches. "/api/status/" has 4 pieces but no placeholder (firstPlaceholder 3), so nothing
        // is stripped and it fits no pattern.
        while (count > pattern.firstPlaceholder + 1 && parts[count - 1].empty()) {
            --count;
        }
        // Comparing sizes first keeps the loop below within both lists.
        if (count != pattern.parts.size()) {
            continue;
        }
        RouteMatch match;
        match.route = static_cast<int>(index);
        bool fits = true;
        // Literals must match exactly, while a placeholder takes any piece, even an empty one:
        // "/api/game//join" matches with an empty id, which the service's id check then refuses.
        // The first fitting pattern in table order wins.
        for (std::size_t i = 0; i < count && fits; ++i) {
            if (isPlaceholder(pattern.parts[i])) {
                match.values[valueSlot(pattern.parts[i])] = spanOf(target, parts[i]);
            } else {
                fits = pattern.parts[i] == parts[i];
            }
        }
        if (fits) {
            return match;
        }
    }
    return {};
}

// route is an index into patterns(), which keeps the order of endpoints().
const Endpoint* endpointOf(const RouteMatch& match) {
    return match.route < 0 ? nullptr : patterns()[static_cast<std::size_t>(match.route)].endpoint;
}

// The ids a request's target carries, for its endpoint.
struct TargetValues {
    std::string gameId;
    std::string playerId;
    std::string code;
};

// Spans are read against request.target, so the match must come from classifying that same target.
// The ids are copied into strings because EndpointCall holds only references to them.
TargetValues valuesOf(const HttpRequest& request) {
    const auto value = [&](std::size_t slot) {
        const RouteMatch::Span span = request.match.values[slot];
        return std::string(std::string_view(request.target).substr(span.offset, span.size));
    };
    return {value(0), value(1), value(2)};
}

}  // namespace

ApiRouter::ApiRouter(GameService& games) : games_(games) {}

// Only StorageFailure is caught here; any other exception reaches the caller.
Reply ApiRouter::route(const HttpRequest& request) {
    try {
        return dispatch(request);
    } catch (const StorageFailure& failure) {
        writeEventLine(std::string("storage: ") + failure.what());
        return rejection(failure.rejection());
    }
}

Reply ApiRouter::route(std::string_view method, std::string_view target, const std::string& body) {
    return route(HttpRequest{std::string(method), std::string(target), body,
                             classifyRequest(method, target).match});
}

// std::nullopt tells the caller to take the full route. It is returned when there is no endpoint,
// no memory path, or a different method, and when anything throws.
std::optional<std::string> ApiRouter::routeFromMemory(const HttpRequest& request) {
    const Endpoint* endpoint = endpointOf(request.match);
    if (endpoint == nullptr || endpoint->callFromMemory == nullptr ||
        request.method != endpoint->method) {
        return std::nullopt;
    }
    try {
        const TargetValues values = valuesOf(request);
        return endpoint->callFromMemory({games_, values.gameId, values.playerId, values.code, {}});
    } catch (const std::exception&) {
        return std::nullopt;  // the worker answers it, and reports what went wrong
    }
}

std::optional<std::string> ApiRouter::routeFromMemory(std::string_view method,
                                                      std::string_view target) {
    return routeFromMemory(HttpRequest{
        std::string(method), std::string(target), {}, classifyRequest(method, target).match});
}

// The 404 check comes before the 405 check, and the ids are copied only for a request that will be
// served.
Reply ApiRouter::dispatch(const HttpRequest& request) {
    const Endpoint* endpoint = endpointOf(request.match);
    if (endpoint == nullptr) {
        return rejection({404, "No such endpoint"});
    }
    if (request.method != endpoint->method) {
        return rejection({405, "This endpoint takes another method"});
    }
    const TargetValues values = valuesOf(request);
    return endpoint->call({games_, values.gameId, values.playerId, values.code, request.body});
}

// Unmatched targets share the label "other", so a raw path never becomes a log or metrics name. A
// matched pattern is static text and is safe to use as a label.
RequestClass classifyRequest(std::string_view method, std::string_view target) {
    const RouteMatch match = matchTarget(target);
    const Endpoint* endpoint = endpointOf(match);
    if (endpoint == nullptr) {
        return {Lane::network, Allowance::common, "other", match};
    }
    if (method != endpoint->method) {
        // Refused by method alone, without storage.
        return {Lane::network, Allowance::common, endpoint->pattern, match};
    }
    return {endpoint->lane, endpoint->allowance, endpoint->pattern, match};
}

}  // namespace karvel::service::server
