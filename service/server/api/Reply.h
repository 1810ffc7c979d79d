#pragma once

#include <nlohmann/json.hpp>

#include "Rejection.h"

namespace karvel::service::server {

// A reply to one request: an HTTP status and a JSON object.
struct Reply {
    int status;
    nlohmann::json body;
};

// The reply to a refused request: its status and {"message": ...}.
Reply rejection(const Rejection& why);

}  // namespace karvel::service::server
