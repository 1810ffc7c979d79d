#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "IpAddress.h"

namespace karvel::service::server {

// What a connection's first bytes, read before TLS, decide: a balancer's connection must open
// with a PROXY header naming the client; anyone else's must not open with one, since it would
// be a client naming an address of its choice.
struct PrefaceVerdict {
    enum class Kind {
        needMore,  // read more and judge all the bytes again
        proceed,   // the connection's own bytes start at `consumed`
        refuse,    // close the connection; `reason` says why, for the event log
    };
    Kind kind = Kind::needMore;
    std::size_t consumed = 0;
    // The client named by a balancer's header; empty for its LOCAL connections (its health
    // check) and for connections not from a balancer: the peer itself is the client.
    std::optional<IpEndpoint> client;
    std::string reason;
};

PrefaceVerdict judgePreface(std::span<const std::uint8_t> received, bool fromBalancer);

}  // namespace karvel::service::server
