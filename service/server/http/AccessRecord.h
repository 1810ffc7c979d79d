#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace karvel::service::server {

// The endpoint named for connections closed over a refused PROXY header.
inline constexpr std::string_view kProxyHeaderEndpoint = "PROXY header";

// One line of the access log, handed over once per answered request, and once per connection
// closed without an answer over a refused PROXY header (status 0).
struct AccessRecord {
    std::string remote;
    std::string method;
    std::string target;
    std::string_view endpoint;  // a route pattern or a name like it: text of static lifetime
    int status;
    std::size_t bytes;
    std::chrono::microseconds duration;
    std::string cause;        // set for a 5xx, and why a PROXY header was refused
    std::string_view client;  // what the per-address limits count it under: see addressLimitKey
    bool shed = false;        // refused for the volume of requests: 429, or 503 with a full queue
};

// Where the server reports what it did; either may be empty.
struct ServerLog {
    std::function<void(const AccessRecord&)> access;
    std::function<void(const std::string&)>
        event;  // reloads, refusals of a new certificate, faults
};

}  // namespace karvel::service::server
