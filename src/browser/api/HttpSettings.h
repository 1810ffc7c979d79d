#pragma once

#include <chrono>
#include <string>

#include "browser/api/ResponseLimits.h"

namespace karvel::browser::api {

// What the request layer is built with: the trust anchors for TLS, the time allowed for each
// network step (connecting, the TLS handshake, sending, receiving the whole reply) and the
// bounds on a reply.
struct HttpSettings {
    std::string caFile;
    std::chrono::milliseconds timeout{10'000};
    ResponseLimits limits;
    // The name servers to ask ("127.0.0.1:5300,..."); empty, as the client always leaves it,
    // means the system's. Tests point it at a resolver of their own.
    std::string nameServers;
};

}  // namespace karvel::browser::api
