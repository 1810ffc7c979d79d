#pragma once

#include <cstddef>
#include <memory>

#include "AccessRecord.h"
#include "HttpMessage.h"
#include "HttpServerConfig.h"

namespace karvel::service::server {

class ServerCore;  // the Beast side, kept out of this header

// HTTP/1.1 server, over TLS or plain TCP. Reads are bounded in size and time, connections in
// number overall and per client address, and queued work in length, so that no client can
// exhaust memory or threads. SIGHUP reloads the TLS certificate and key for new connections.
class HttpServer {
public:
    // Binds and listens at once; throws std::exception when it cannot.
    HttpServer(HttpServerConfig config, RequestHandler handler, RequestClassifier classifier,
               MemoryHandler fromMemory, ServerLog log);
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
