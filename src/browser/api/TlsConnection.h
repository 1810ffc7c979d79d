#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/api/TcpConnection.h"
#include "browser/api/TrustAnchors.h"
#include "browser/api/WipingAllocator.h"

namespace karvel::browser::api {

// TLS 1.2 or later over a TCP connection with mbed TLS. The server's certificate must chain to
// the trust anchors and name the host: a host name among its DNS names (or as its common name,
// when it lists none) and then also sent as the server name indication; an address among its
// IP addresses only.
class TlsConnection : public Connection {
public:
    // A session in mbed TLS's serialized form, as session() gives it; its memory is wiped when
    // given back, as it holds the session's master secret.
    using SavedSession = std::vector<unsigned char, WipingAllocator<unsigned char>>;

    // Performs the handshake, offering offered (may be null) for resumption: a server that
    // declines it gets a full handshake, with the certificate verified as ever. Throws
    // TransportError: "Certificate verification failed: ..." when the certificate is not
    // trusted, "TLS handshake failed: ..." for other failures, or the deadline's text.
    TlsConnection(std::unique_ptr<TcpConnection> tcp, const std::string& host,
                  const TrustAnchors& anchors, const Deadline& deadline,
                  const SavedSession* offered = nullptr);
    ~TlsConnection() override = default;
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    void send(std::string_view bytes, const Deadline& deadline) override;
    std::size_t receive(char* buffer, std::size_t capacity, const Deadline& deadline) override;

    // The session of the finished handshake, for a later connection to the same server to
    // offer; empty when mbed TLS cannot serialize it.
    SavedSession session() const;

private:
    // mbed TLS calls these through C, so they keep a TransportError aside instead of throwing.
    static int bioSend(void* self, const unsigned char* bytes, std::size_t length);
    static int bioReceive(void* self, unsigned char* buffer, std::size_t capacity);

    // Offers a saved session; one that cannot be loaded is left out, which costs only a full
    // handshake.
    void offer(const SavedSession& saved);
    void handshake();
    // Throws what the socket layer kept aside, else prefix + mbed TLS's text for result.
    [[noreturn]] void fail(const std::string& prefix, int result);
    // Has the server's own certificate (depth 0) checked against address_.
    static int verifyAddress(void* self, mbedtls_x509_crt* certificate, int depth,
                             std::uint32_t* flags);
    // The text for a certificate that failed verification.
    std::string verificationFailure() const;

    // The mbed TLS contexts, freed together however the constructor ends.
    struct Contexts {
        Contexts();
        ~Contexts();
        Contexts(const Contexts&) = delete;
        Contexts& operator=(const Contexts&) = delete;

        mbedtls_entropy_context entropy;
        mbedtls_ctr_drbg_context random;
        mbedtls_ssl_config config;
        mbedtls_ssl_context ssl;
    };

    std::unique_ptr<TcpConnection> tcp_;
    const Deadline* deadline_ = nullptr;  // the step under way, for the callbacks
    std::optional<TransportError> socketError_;
    std::string host_;
    std::optional<std::vector<unsigned char>> address_;  // when the host is an IP address
    bool addressMissing_ = false;                        // the certificate does not list address_
    Contexts tls_;
};

}  // namespace karvel::browser::api
