#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace karvel::service::server {

// The classifier's match of a target against its routes, carried with the request so that the
// handlers need not match the target again: which route fits, and where in the target the
// values of its placeholders lie. Opaque to the server.
struct RouteMatch {
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    int route = -1;  // -1 when no route fits
    std::array<Span, 3> values{};
};

// A request and its answer as the handlers see them, free of the HTTP library.
struct HttpRequest {
    std::string method;
    std::string target;
    std::string body;
    RouteMatch match;  // set from the request's class before any handler sees it
};

struct HttpResponse {
    HttpResponse(int status, std::string body, std::string cause = {})
        : status(status), body(std::move(body)), cause(std::move(cause)) {}

    int status;
    std::string body;   // JSON text, unless contentType says otherwise
    std::string cause;  // why a 5xx happened, for the log only; never a player secret
    std::string contentType = "application/json";
    std::string cacheControl = "no-store";
    std::vector<std::pair<std::string, std::string>> headers;  // any further ones
};

// Where a request is handled. Storage and search never run on the threads doing network I/O:
// the handler runs there only for requests that touch neither (status, refusals by path), and
// a read only when its answer is at hand in memory (see MemoryHandler). Reads have workers of
// their own so that they never queue behind slow writes.
enum class Lane { network, reads, writes };

// Which allowance of its client a request draws on (see ClientAllowances).
enum class Allowance {
    common,  // any request: the request rate
    poll,    // a read answered from memory that changes nothing: a rate of its own, far larger,
             // so that many players behind one address can poll once a second
    costly,  // creates and searches: the request rate, and the tight rate of costly requests
};

// What the server needs to know about a request before handling it.
struct RequestClass {
    Lane lane;
    Allowance allowance;
    std::string_view endpoint;  // the route pattern, for logs and metrics; never holds ids
    RouteMatch match;
};
using RequestClassifier =
    std::function<RequestClass(std::string_view method, std::string_view target)>;

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a read on the network thread when that needs no waiting (a reply held in memory);
// empty sends the request on to the read workers. Must not throw.
using MemoryHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

}  // namespace karvel::service::server
