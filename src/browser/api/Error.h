#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace karvel::browser::api {

// A failed request: the status read so far (0 before any status line), the failure text and,
// for an error status, the reply's body. Deliberately not a common::errors::Error, so the play
// loop's handler for records passes it by.
class Error {
public:
    Error(std::int32_t status, std::string message, std::string body = "")
        : status(status), message(std::move(message)), body(std::move(body)) {}

    std::int32_t status;
    std::string message;
    std::string body;
};

}  // namespace karvel::browser::api
