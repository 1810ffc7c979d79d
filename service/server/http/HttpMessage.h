#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace karvel::service::server {

// A request and its answer as the handlers see them, free of the HTTP library.
struct HttpRequest {
    std::string method;
    std::string target;
    std::string body;
};

struct HttpResponse {
    int status;
    std::string body;   // JSON text
    std::string cause;  // why a 5xx happened, for the log only; never a player secret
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
};
using RequestClassifier =
    std::function<RequestClass(std::string_view method, std::string_view target)>;

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a read on the network thread when that needs no waiting (a reply held in memory);
// empty sends the request on to the read workers. Must not throw.
using MemoryHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

}  // namespace karvel::service::server
