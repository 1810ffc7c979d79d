#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

namespace karvel::service::server {

// A server TLS context: TLS 1.2 and 1.3 only, forward-secret AEAD suites only, session
// resumption by tickets and by a session cache. Throws std::exception when the certificate chain
// or the key cannot be loaded or do not belong together.
std::shared_ptr<boost::asio::ssl::context> makeServerTlsContext(const std::string& certFile,
                                                                const std::string& keyFile);

}  // namespace karvel::service::server
