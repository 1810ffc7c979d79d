#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "RateLimiter.h"

namespace karvel::service::server {

struct HttpRequest {
    std::string method;
    std::string target;
    std::string body;
};

struct HttpResponse {
    int status;
    std::string body;   // JSON text
    std::string cause;  // why a 5xx happened, for the log only; never a player secret
};

// Where a request is handled. Storage and search never run on the threads doing network I/O:
// the handler runs there only for requests that touch neither (status, refusals by path), and
// a read only when its answer is at hand in memory (see QuickAnswer). Reads have workers of
// their own so that they never queue behind slow writes.
enum class Lane { network, reads, writes };

// What the server needs to know about a request before handling it.
struct RequestClass {
    Lane lane;
    bool rateLimited;           // counted against the client address's token bucket
    std::string_view endpoint;  // the route pattern, for logs and metrics; never holds ids
};
using RequestClassifier =
    std::function<RequestClass(std::string_view method, std::string_view target)>;

// One line of the access log, handed over once per answered request.
struct AccessRecord {
    std::string remote;
    std::string method;
    std::string target;
    std::string_view endpoint;
    int status;
    std::size_t bytes;
    std::chrono::microseconds duration;
    std::string cause;  // set for a 5xx
};

struct ServerLog {
    std::function<void(const AccessRecord&)> access;
    std::function<void(const std::string&)>
        event;  // reloads, refusals of a new certificate, faults
};

struct HttpServerConfig {
    std::string bindAddress = "127.0.0.1";
    unsigned short port = 8443;  // 0 picks a free port
    std::string tlsCertFile;     // TLS when both files are given
    std::string tlsKeyFile;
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
    RateLimit rateLimit;                             // for requests classed rateLimited
};

class ServerCore;  // the Beast side, kept out of this header

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a read on the network thread when that needs no waiting (a reply held in memory);
// empty sends the request on to the read workers. Must not throw.
using QuickAnswer = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

// HTTP/1.1 server, over TLS or plain TCP. Reads are bounded in size and time, connections in
// number overall and per client address, and queued work in length, so that no client can
// exhaust memory or threads. SIGHUP reloads the TLS certificate and key for new connections.
class HttpServer {
public:
    // Binds and listens at once; throws std::exception when it cannot.
    HttpServer(HttpServerConfig config, RequestHandler handler, RequestClassifier classifier,
               QuickAnswer quick, ServerLog log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    unsigned short port() const;
    bool usesTls() const;
    std::size_t openConnections() const;
    std::size_t queuedRequests() const;

    // Serves until SIGINT or SIGTERM (or stop()), then stops accepting, lets the requests in
    // flight finish and returns once every connection is closed.
    void run();
    void stop();

private:
    std::shared_ptr<ServerCore> core_;
};

}  // namespace karvel::service::server
