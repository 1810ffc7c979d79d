#pragma once

#include <atomic>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "TicketKeys.h"

namespace karvel::service::server {

// Completed TLS handshakes, full and resumed, of every context of a process: the share resumed
// tells whether clients keep their sessions across instances and key rotations.
struct HandshakeCounts {
    std::atomic<std::uint64_t> full{0};
    std::atomic<std::uint64_t> resumed{0};
};

// A server TLS context: TLS 1.2 and 1.3 only, forward-secret AEAD suites only, session
// resumption by tickets sealed with ticketKeys (shared by every context of the process, and by
// the instances of a cluster that read the same key file) and by a session cache, for at most
// `sessionLifetime` after the session's full handshake however often it was resumed (at most
// the key ring's rotation period); its completed handshakes are counted in `counts`. Throws
// std::exception when the certificate chain or the key cannot be loaded or do not belong together.
std::shared_ptr<boost::asio::ssl::context> makeServerTlsContext(
    const std::string& certFile, const std::string& keyFile,
    std::shared_ptr<TicketKeyRing> ticketKeys, std::chrono::seconds sessionLifetime,
    std::shared_ptr<HandshakeCounts> counts);

}  // namespace karvel::service::server
