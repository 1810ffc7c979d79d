#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace karvel::browser::api {

using Header = std::pair<std::string, std::string>;

// One HTTP request as the request layer builds it, with the three handlers through which the
// exchange reports: the status once the headers are read, then either the body or a failure.
struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string url;
    bool hasBody = false;  // a body (and so a "Content-Length" line) is sent, even when empty
    std::string body;
    std::vector<Header> headers;  // in the order they were added
    // The whole exchange must be over within this time, when given.
    std::optional<std::chrono::milliseconds> timeLimit;

    std::function<void(int status)> onStatus;
    // Before onError, when the reply said when to come back ("Retry-After" in seconds).
    std::function<void(std::chrono::seconds retryAfter)> onRetryAfter;
    std::function<void(const std::string& body)> onData;
    // `body` is the reply's body when the failure is an error status, else empty.
    std::function<void(const std::string& failure, const std::string& body)> onError;
};

}  // namespace karvel::browser::api
