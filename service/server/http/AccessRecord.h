#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace karvel::service::server {

// One line of the access log, handed over once per answered request.
struct AccessRecord {
    std::string remote;
    std::string method;
    std::string target;
    std::string_view endpoint;
    int status;
    std::size_t bytes;
    std::chrono::microseconds duration;
    std::string cause;  // set for a 5xx
};

// Where the server reports what it did; either may be empty.
struct ServerLog {
    std::function<void(const AccessRecord&)> access;
    std::function<void(const std::string&)>
        event;  // reloads, refusals of a new certificate, faults
};

}  // namespace karvel::service::server
