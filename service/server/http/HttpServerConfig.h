#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

#include "AddressRanges.h"
#include "ClientLimits.h"
#include "TicketKeys.h"

namespace karvel::service::server {

struct HttpServerConfig {
    std::string bindAddress = "127.0.0.1";
    unsigned short port = 8443;  // 0 picks a free port
    std::string tlsCertFile;     // TLS when both files are given
    std::string tlsKeyFile;
    std::string
        tlsTicketKeyFile;  // session ticket keys shared by a cluster; else the process's own
    // How long after its full handshake a TLS session may be resumed, however often it was.
    std::chrono::seconds tlsSessionLifetime = TicketKeyRing::kRotationPeriod;
    std::size_t threads = std::max(1U, std::thread::hardware_concurrency());  // network I/O
    std::size_t workers = 4;      // handler threads for each of the reads and the writes
    std::size_t queueLimit = 64;  // requests waiting for a worker, per lane, before 503
    std::size_t maxConnections = 512;
    std::size_t maxConnectionsPerAddress = 64;
    std::size_t headerLimit = 8 * 1024;
    std::size_t bodyLimit = 4 * 1024;
    std::chrono::milliseconds handshakeTimeout{3'000};
    std::chrono::milliseconds headerTimeout{5'000};  // the first request's header, from connect
    std::chrono::milliseconds idleTimeout{10'000};   // keep-alive: until the next full header
    std::chrono::milliseconds timeout{10'000};       // a request body, a reply
    ClientAllowances allowances;                     // per client address
    // Balancers whose connections open with a PROXY header naming the client.
    AddressRanges proxyFrom;
};

}  // namespace karvel::service::server
