#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

#include "TicketKeys.h"

namespace karvel::service::server {

// A server TLS context: TLS 1.2 and 1.3 only, forward-secret AEAD suites only, session
// resumption by tickets sealed with ticketKeys (shared by every context of the process, and by
// the instances of a cluster that read the same key file) and by a session cache. Throws
// std::exception when the certificate chain or the key cannot be loaded or do not belong together.
std::shared_ptr<boost::asio::ssl::context> makeServerTlsContext(
    const std::string& certFile, const std::string& keyFile,
    std::shared_ptr<TicketKeyRing> ticketKeys);

}  // namespace karvel::service::server
