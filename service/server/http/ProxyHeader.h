#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "IpAddress.h"

namespace karvel::service::server {

// The PROXY protocol header a balancer puts before the client's bytes, in its binary form
// (version 2) or its text form (version 1).

// Longest header accepted: the text form's own limit is 107 bytes; the binary form's 16 fixed
// bytes and a TCP over IPv6 address block (36) leave room for a few hundred bytes of the
// optional fields a balancer may add. A longer header is refused, so a peer cannot make the
// server buffer up to the 64 KiB the length field allows.
inline constexpr std::size_t kMaxProxyHeaderBytes = 512;

enum class ProxyParseStatus {
    needMore,   // every byte so far fits a header; read more and parse all of them again
    complete,   // a whole header: the connection's own bytes start at `length`
    malformed,  // not a header this server accepts: close the connection; `error` says why
};

struct ProxyParse {
    ProxyParseStatus status = ProxyParseStatus::needMore;
    std::size_t length = 0;
    // The client's address and port for a complete header. nullopt for a LOCAL command (v2) or
    // UNKNOWN (v1): the balancer speaking for itself, such as its health check, so the peer's
    // own address applies.
    std::optional<IpEndpoint> client;
    std::string error;
};

// Parses the start of a connection's bytes, everything received so far. Only TCP over IPv4 or
// IPv6 is accepted as a proxied connection; the destination address is not used.
ProxyParse parseProxyHeader(std::span<const std::uint8_t> received);

}  // namespace karvel::service::server
