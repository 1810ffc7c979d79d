#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "Rejection.h"

namespace karvel::service::server {

// A reply to one request: an HTTP status and a JSON object, and how long others may keep it.
struct Reply {
    Reply(int status, nlohmann::json body, std::string cacheControl = "no-store")
        : status(status), body(std::move(body)), cacheControl(std::move(cacheControl)) {}

    int status;
    nlohmann::json body;
    std::string cacheControl = "no-store";
};

// The reply to a refused request: its status and {"message": ...}.
Reply rejection(const Rejection& why);

}  // namespace karvel::service::server
