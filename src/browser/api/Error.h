#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace karvel::browser::api {

// A failed request: the status read so far (0 before any status line), the failure text and,
// for an error status, the reply's body and when it said to come back. Deliberately not a
// common::errors::Error, so the play loop's handler for records passes it by.
class Error {
public:
    Error(std::int32_t status, std::string message, std::string body = "",
          std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : status(status),
          message(std::move(message)),
          body(std::move(body)),
          retryAfter(retryAfter) {}

    std::int32_t status;
    std::string message;
    std::string body;
    std::optional<std::chrono::seconds> retryAfter;
};

}  // namespace karvel::browser::api
