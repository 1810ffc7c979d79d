#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace karvel::browser::api {

// What a request produced: the status (0 until a status line is read) and the body on success
// or the failure text on failure.
struct ApiResponse {
    std::int32_t status = 0;
    std::string data;
    std::optional<std::chrono::seconds> retryAfter;  // an error status's "Retry-After"
};

}  // namespace karvel::browser::api
