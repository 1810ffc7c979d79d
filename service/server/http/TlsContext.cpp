#include "TlsContext.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace karvel::service::server {
namespace {

// TLS 1.2 suites with an ephemeral key exchange and authenticated encryption; no CBC, no RSA key
// transport. TLS 1.3 offers nothing else.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr long kSessionCacheSize = 20'000;

void require(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

}  // namespace

std::shared_ptr<boost::asio::ssl::context> makeServerTlsContext(const std::string& certFile,
                                                                const std::string& keyFile) {
    namespace ssl = boost::asio::ssl;
    auto tls = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = tls->native_handle();
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                     ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                     ssl::context::single_dh_use);
    require(SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) == 1 &&
                SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) == 1,
            "cannot restrict TLS to versions 1.2 and 1.3");
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    require(SSL_CTX_set_cipher_list(native, kTls12Ciphers) == 1, "cannot set the TLS 1.2 suites");
    require(SSL_CTX_set1_groups_list(native, "X25519:P-256") == 1, "cannot set the key groups");
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_SERVER);
    SSL_CTX_sess_set_cache_size(native, kSessionCacheSize);
    tls->use_certificate_chain_file(certFile);
    tls->use_private_key_file(keyFile, ssl::context::pem);
    require(SSL_CTX_check_private_key(native) == 1,
            "the private key does not belong to the certificate");
    return tls;
}

}  // namespace karvel::service::server
