#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace karvel::service::server::testing {

struct HttpReply {
    int status = 0;  // 0 when no reply arrived
    std::string body;
    std::string retryAfter;  // the Retry-After header, if any
    nlohmann::json json() const;
};

// A client of the service under test: one new TLS connection per request, like the game
// client, verifying the certificate against the test CA for the name "localhost".
class HttpsClient {
public:
    // `source` is the client's own loopback address: 127.0.0.2 and up pose as other clients.
    // `preface` goes first on each connection, as a balancer's PROXY header would.
    HttpsClient(unsigned short port, std::string caFile, std::string source = "127.0.0.1",
                std::string preface = "");

    HttpReply get(const std::string& target) const;
    HttpReply post(const std::string& target, const std::string& body) const;
    HttpReply send(const std::string& method, const std::string& target,
                   const std::string& body) const;

private:
    unsigned short port_;
    std::string caFile_;
    std::string source_;
    std::string preface_;
};

// One TLS connection kept open for request after request, as a browser or a balancer keeps
// it; after a failure the next request opens a new one. Each connection opens with `preface`
// (a PROXY header, say), if given.
class KeptAliveClient {
public:
    KeptAliveClient(unsigned short port, const std::string& caFile,
                    const std::string& source = "127.0.0.1", std::string preface = {});
    ~KeptAliveClient();
    KeptAliveClient(const KeptAliveClient&) = delete;
    KeptAliveClient& operator=(const KeptAliveClient&) = delete;

    HttpReply get(const std::string& target);
    HttpReply post(const std::string& target, const std::string& body);

private:
    HttpReply send(const std::string& method, const std::string& target, const std::string& body);

    struct State;
    unsigned short port_;
    std::string caFile_;
    std::string source_;
    std::string preface_;
    std::unique_ptr<State> state_;
};

// A TLS connection driven byte by byte, for requests no well-behaved client would send.
// Every call gives up after its time limit, so a test never hangs.
class RawTlsConnection {
public:
    RawTlsConnection(unsigned short port, const std::string& caFile,
                     const std::string& source = "127.0.0.1");
    ~RawTlsConnection();
    RawTlsConnection(const RawTlsConnection&) = delete;
    RawTlsConnection& operator=(const RawTlsConnection&) = delete;

    bool handshakeDone() const;
    // False once the service has closed or reset the connection.
    bool write(std::string_view bytes, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Everything the service sends until it closes the connection or the time is up.
    std::string readUntilClosed(std::chrono::milliseconds limit);
    // Whether the service closed the connection within the time.
    bool closedWithin(std::chrono::milliseconds limit);
    // Once every byte written has reached the service's side, how many of them it has not read
    // yet; nothing while some are still on their way.
    std::optional<std::size_t> unreadByService() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The body of a plain-HTTP GET on a loopback port, empty when nothing answered.
std::string plainHttpGet(unsigned short port, const std::string& target);

// A plain TCP connection that never starts its TLS handshake; it may send bytes of its own.
class IdleTcpConnection {
public:
    explicit IdleTcpConnection(unsigned short port, const std::string& source = "127.0.0.1");
    ~IdleTcpConnection();
    IdleTcpConnection(const IdleTcpConnection&) = delete;
    IdleTcpConnection& operator=(const IdleTcpConnection&) = delete;

    // False when not all of them could be sent.
    bool write(std::string_view bytes);

    bool closedWithin(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
};

}  // namespace karvel::service::server::testing
