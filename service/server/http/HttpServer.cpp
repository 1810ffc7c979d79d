/*
 * Forwards each call to a ServerCore held through a shared_ptr, keeping the HTTP library's types
 * out of HttpServer.h.
 */
#include "HttpServer.h"

#include "ServerCore.h"

namespace karvel::service::server {

HttpServer::HttpServer(HttpServerConfig config, RequestHandler handler,
                       RequestClassifier classifier, MemoryHandler fromMemory, ServerLog log)
    : core_(std::make_shared<ServerCore>(std::move(config), std::move(handler),
                                         std::move(classifier), std::move(fromMemory),
                                         std::move(log))) {}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::port() const {
    return core_->port();
}

bool HttpServer::usesTls() const {
    return core_->usesTls();
}

std::size_t HttpServer::openConnections() const {
    return core_->openConnections();
}

std::size_t HttpServer::queuedRequests() const {
    return core_->queuedRequests();
}

void HttpServer::run() {
    core_->run();
}

// Only starts the stop in the core; the thread in run() is the one that returns once connections
// have closed.
void HttpServer::stop() {
    core_->beginStop();
}

}  // namespace karvel::service::server
