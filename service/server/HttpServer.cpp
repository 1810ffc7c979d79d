#include "HttpServer.h"

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "TlsContext.h"
#include "WorkerPool.h"

namespace karvel::service::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

// Everything of a connection runs on its loop's own executor type, which spares every
// operation the cost of a type-erased executor.
using LoopExecutor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, LoopExecutor>;
using Acceptor = asio::basic_socket_acceptor<tcp, LoopExecutor>;
using PlainStream = beast::basic_stream<tcp, LoopExecutor>;
using TlsStream = beast::ssl_stream<PlainStream>;
using TlsContextPtr = std::shared_ptr<asio::ssl::context>;

constexpr std::string_view kUnroutedEndpoint = "-";

// Answers for requests that never reach the handler.
HttpResponse refusalFor(const error_code& ec) {
    if (ec == http::error::body_limit) {
        return {413, R"({"message":"The request body is too large"})", {}};
    }
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        return {431, R"({"message":"The request header is too large"})", {}};
    }
    return {400, R"({"message":"Malformed HTTP request"})", {}};
}

bool isHttpParseError(const error_code& ec) {
    return ec.category() == make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// A connection's stage, as seen by the shedding of connections at the global bound.
enum class Stage {
    handshake,  // TLS handshake not finished
    waiting,    // no complete request yet (or, kept alive, no next one)
    busy,       // a request is being handled or answered
    shed,       // chosen to make room; closes as soon as its loop runs it
};

}  // namespace

// What the server needs of a session, shared so that it outlives every session.
class SessionBase {
public:
    SessionBase(std::string address, std::string remote)
        : address_(std::move(address)), remote_(std::move(remote)) {}
    virtual ~SessionBase() = default;
    // Closes the connection if it is only waiting for a request; one being answered finishes.
    virtual void stopIfIdle() = 0;
    // Closes the connection if it has no request in hand; false if it has one.
    bool shed() {
        for (Stage stage = stage_.load();;) {
            if (stage != Stage::handshake && stage != Stage::waiting) {
                return false;
            }
            if (stage_.compare_exchange_weak(stage, Stage::shed)) {
                stopIfIdle();
                return true;
            }
        }
    }
    Stage stage() const { return stage_.load(); }
    std::chrono::steady_clock::time_point since() const { return since_.load(); }
    const std::string& address() const { return address_; }
    const std::string& remote() const { return remote_; }

protected:
    // A kept-alive connection waits for its next request from now on; a new one has been
    // waiting since it was accepted.
    void waitingAgain() { since_ = std::chrono::steady_clock::now(); }
    // False when the session was shed meanwhile.
    bool enter(Stage next) {
        for (Stage stage = stage_.load();;) {
            if (stage == Stage::shed) {
                return false;
            }
            if (stage_.compare_exchange_weak(stage, next)) {
                return true;
            }
        }
    }

private:
    const std::string address_;
    const std::string remote_;
    std::atomic<Stage> stage_{Stage::handshake};
    std::atomic<std::chrono::steady_clock::time_point> since_{std::chrono::steady_clock::now()};
};

class ServerCore : public std::enable_shared_from_this<ServerCore> {
public:
    ServerCore(HttpServerConfig config, RequestHandler handler, RequestClassifier classifier,
               QuickAnswer quick, ServerLog log)
        : config_(std::move(config)),
          handler_(std::move(handler)),
          classifier_(std::move(classifier)),
          quick_(std::move(quick)),
          log_(std::move(log)),
          rateLimiter_(config_.rateLimit),
          loops_(makeLoops(config_.threads)),
          signals_(mainLoop(), SIGINT, SIGTERM),
          reloadSignal_(mainLoop(), SIGHUP) {
        for (auto& loop : loops_) {
            keepLoopsRunning_.push_back(asio::make_work_guard(*loop));
        }
        if (usesTls_) {
            tls_ = makeServerTlsContext(config_.tlsCertFile, config_.tlsKeyFile);
        }
        listen(tcp::endpoint(asio::ip::make_address(config_.bindAddress), config_.port));
    }

    void run() {
        signals_.async_wait([self = shared_from_this()](const error_code& ec, int) {
            if (!ec) {
                self->beginStop();
            }
        });
        awaitReload();
        for (const auto& listener : listeners_) {
            accept(*listener);
        }
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < loops_.size(); ++i) {
            threads.emplace_back([this, i] { runIo(*loops_[i]); });
        }
        runIo(mainLoop());
        for (auto& thread : threads) {
            thread.join();
        }
    }

    void beginStop() {
        asio::post(mainLoop(), [self = shared_from_this()] {
            if (self->stopping_.exchange(true)) {
                return;
            }
            self->keepLoopsRunning_.clear();  // each loop now ends with its last connection
            for (const auto& listener : self->listeners_) {
                // On the listener's own loop, where its accepts run.
                asio::post(listener->acceptor.get_executor(), [self, &listener = *listener] {
                    error_code ignored;
                    listener.acceptor.close(ignored);
                    listener.retry.cancel();
                });
            }
            error_code ignored;
            self->signals_.cancel(ignored);
            self->reloadSignal_.cancel(ignored);
            for (const auto& session : self->openSessions()) {
                session->stopIfIdle();
            }
        });
    }

    bool stopping() const { return stopping_.load(); }
    const HttpServerConfig& config() const { return config_; }

    RequestClass classify(std::string_view method, std::string_view target) const {
        return classifier_ ? classifier_(method, target)
                           : RequestClass{Lane::writes, false, kUnroutedEndpoint};
    }

    // Zero when the address may go ahead, else the seconds to wait.
    std::chrono::seconds takeRateToken(const std::string& address) {
        return rateLimiter_.take(address);
    }

    // Runs `job` on the lane's workers; false when their queue is full. The job may post back
    // to `loop`: the work guard keeps it running until it has.
    bool submit(Lane lane, const LoopExecutor& loop, std::function<void()> job) {
        WorkerPool& pool = lane == Lane::reads ? reads_ : writes_;
        return pool.trySubmit([work = asio::make_work_guard(loop), job = std::move(job)]() mutable {
            job();
            // The job's hold on its session goes first: the last hold on this server must
            // not be dropped on a worker, whose pool it would then have to join.
            job = nullptr;
            work.reset();
        });
    }

    std::optional<HttpResponse> answerAtOnce(const HttpRequest& request) const {
        return quick_ ? quick_(request) : std::nullopt;
    }

    HttpResponse handle(const HttpRequest& request) const {
        try {
            return handler_(request);
        } catch (const std::exception& failure) {
            return {500, R"({"message":"The service failed to handle the request"})",
                    failure.what()};
        } catch (...) {
            return {500, R"({"message":"The service failed to handle the request"})",
                    "an unknown exception"};
        }
    }

    void logAccess(const AccessRecord& record) const {
        if (log_.access) {
            log_.access(record);
        }
    }

    void logEvent(const std::string& text) const {
        if (log_.event) {
            log_.event(text);
        }
    }

    void enroll(SessionBase* key, const std::shared_ptr<SessionBase>& session) {
        const std::lock_guard lock(sessionsMutex_);
        sessions_.emplace(key, session);
    }

    void leave(SessionBase* key, const std::string& address) {
        {
            const std::lock_guard lock(sessionsMutex_);
            sessions_.erase(key);
            releaseAddress(address);
        }
        --openConnections_;
    }

    unsigned short port() const { return listeners_.front()->acceptor.local_endpoint().port(); }
    bool usesTls() const { return usesTls_; }
    std::size_t openConnections() const { return openConnections_.load(); }
    std::size_t queuedRequests() const { return reads_.queued() + writes_.queued(); }

private:
    // A listening socket on each loop, all on one port (SO_REUSEPORT): the kernel spreads new
    // connections over the loops, and each connection is served where it was accepted.
    struct Listener {
        explicit Listener(asio::io_context& loop) : acceptor(loop.get_executor()), retry(loop) {}
        Acceptor acceptor;
        tcp::endpoint peer;        // of the connection being accepted, as accept(2) gives it
        asio::steady_timer retry;  // after a failed accept
    };

    void listen(tcp::endpoint endpoint);
    void accept(Listener& listener);
    void admit(Socket socket, const tcp::endpoint& peer);
    void acceptLater(Listener& listener);
    void awaitReload();
    void reloadTls();

    // One loop per network thread, each running alone: a connection stays on the loop that
    // accepted it, so its handlers neither hop between threads nor contend for one queue.
    static std::vector<std::unique_ptr<asio::io_context>> makeLoops(std::size_t count) {
        std::vector<std::unique_ptr<asio::io_context>> loops;
        for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
            loops.push_back(std::make_unique<asio::io_context>(1));
        }
        return loops;
    }

    // Takes the signals and keeps the timers of the server itself.
    asio::io_context& mainLoop() { return *loops_.front(); }

    // An exception from a handler ends that handler, never the thread or the process.
    void runIo(asio::io_context& loop) {
        while (true) {
            try {
                loop.run();
                return;
            } catch (const std::exception& failure) {
                logEvent(std::string("fault on a network thread: ") + failure.what());
            } catch (...) {
                logEvent("fault on a network thread: an unknown exception");
            }
        }
    }

    std::vector<std::shared_ptr<SessionBase>> openSessions() {
        std::vector<std::shared_ptr<SessionBase>> open;
        const std::lock_guard lock(sessionsMutex_);
        open.reserve(sessions_.size());
        for (auto& [key, session] : sessions_) {
            if (auto alive = session.lock()) {
                open.push_back(std::move(alive));
            }
        }
        return open;
    }

    // At the global bound, the connection that has waited longest without a complete request
    // makes room; false when every connection has a request in hand.
    bool shedOne() {
        std::vector<std::shared_ptr<SessionBase>> open = openSessions();
        std::sort(open.begin(), open.end(),
                  [](const auto& a, const auto& b) { return a->since() < b->since(); });
        for (const auto& session : open) {
            if (session->shed()) {
                return true;
            }
        }
        return false;
    }

    bool claimAddress(const std::string& address) {
        const std::lock_guard lock(sessionsMutex_);
        std::size_t& count = perAddress_[address];
        if (count >= config_.maxConnectionsPerAddress) {
            return false;
        }
        ++count;
        return true;
    }

    void releaseAddress(const std::string& address) {  // with sessionsMutex_ held
        const auto found = perAddress_.find(address);
        if (found != perAddress_.end() && --found->second == 0) {
            perAddress_.erase(found);
        }
    }

    HttpServerConfig config_;
    RequestHandler handler_;
    RequestClassifier classifier_;
    QuickAnswer quick_;
    ServerLog log_;
    RateLimiter rateLimiter_;
    std::vector<std::unique_ptr<asio::io_context>> loops_;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepLoopsRunning_;
    const bool usesTls_ = !config_.tlsCertFile.empty() && !config_.tlsKeyFile.empty();
    std::mutex tlsMutex_;
    TlsContextPtr tls_;  // replaced on SIGHUP; sessions keep the one they started with
    std::vector<std::unique_ptr<Listener>> listeners_;
    asio::signal_set signals_;
    asio::signal_set reloadSignal_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> openConnections_{0};
    std::mutex sessionsMutex_;
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions_;
    std::unordered_map<std::string, std::size_t> perAddress_;
    WorkerPool reads_{config_.workers, config_.queueLimit};
    WorkerPool writes_{config_.workers, config_.queueLimit};
};

namespace {

HttpResponse busyRefusal(int status, const char* message, std::chrono::seconds retryAfter) {
    return {status, std::string(R"({"message":")") + message + "\"}",
            "retry after " + std::to_string(retryAfter.count()) + " s"};
}

// One connection: an optional TLS handshake, then requests read and answered one at a time.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    template <class... StreamArgs>
    Session(std::shared_ptr<ServerCore> server, TlsContextPtr tls, std::string address,
            std::string remote, StreamArgs&&... streamArgs)
        : SessionBase(std::move(address), std::move(remote)),
          server_(std::move(server)),
          tls_(std::move(tls)),
          stream_(std::forward<StreamArgs>(streamArgs)...),
          buffer_(server_->config().headerLimit + server_->config().bodyLimit + 1024) {}

    ~Session() override { server_->leave(this, address()); }

    void start() {
        server_->enroll(this, this->shared_from_this());
        asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
            if constexpr (std::is_same_v<Stream, TlsStream>) {
                self->expireAfter(self->server_->config().handshakeTimeout);
                self->stream_.async_handshake(
                    asio::ssl::stream_base::server,
                    [self](const error_code& ec) { ec ? self->close() : self->readHeader(); });
            } else {
                self->readHeader();
            }
        });
    }

    void stopIfIdle() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->stage() != Stage::busy) {
                beast::get_lowest_layer(self->stream_).cancel();
            }
        });
    }

private:
    void expireAfter(std::chrono::milliseconds limit) {
        beast::get_lowest_layer(stream_).expires_after(limit);
    }

    void readHeader() {
        if (server_->stopping() || !enter(Stage::waiting)) {
            close();
            return;
        }
        if (answered_ > 0) {
            waitingAgain();
        }
        const HttpServerConfig& config = server_->config();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(config.headerLimit));
        parser_->body_limit(config.bodyLimit);
        expireAfter(answered_ == 0 ? config.headerTimeout : config.idleTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](
                                    const error_code& ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(const error_code& ec) {
        if (ec || parser_->is_done()) {
            onRead(ec);
            return;
        }
        expireAfter(server_->config().timeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](const error_code& e, std::size_t) {
                             self->onRead(e);
                         });
    }

    void onRead(const error_code& ec) {
        started_ = std::chrono::steady_clock::now();
        if (!ec) {
            if (!enter(Stage::busy)) {
                close();
                return;
            }
            const auto& message = parser_->get();
            dispatch(HttpRequest{std::string(message.method_string()),
                                 std::string(message.target()), message.body()},
                     message.keep_alive());
        } else if (isHttpParseError(ec) && enter(Stage::busy)) {
            const bool gotHeader = parser_->is_header_done();
            const std::string method =
                gotHeader ? std::string(parser_->get().method_string()) : "-";
            const std::string target = gotHeader ? std::string(parser_->get().target()) : "-";
            reply(method, target, kUnroutedEndpoint, refusalFor(ec), false);
        } else {
            close();  // end of stream, time-out, shed or a broken connection: nothing to answer
        }
    }

    // Answers on this thread what touches no storage; queues the rest for a worker.
    void dispatch(HttpRequest request, bool keepAlive) {
        const RequestClass kind = server_->classify(request.method, request.target);
        if (kind.rateLimited) {
            const std::chrono::seconds wait = server_->takeRateToken(address());
            if (wait.count() > 0) {
                replyRetryLater(
                    request, kind.endpoint,
                    busyRefusal(429, "Too many requests from this address; retry later", wait),
                    wait, keepAlive);
                return;
            }
        }
        if (kind.lane == Lane::network) {
            reply(request.method, request.target, kind.endpoint, server_->handle(request),
                  keepAlive);
            return;
        }
        if (kind.lane == Lane::reads) {
            if (const std::optional<HttpResponse> known = server_->answerAtOnce(request)) {
                reply(request.method, request.target, kind.endpoint, *known, keepAlive);
                return;
            }
        }
        auto self = this->shared_from_this();
        auto shared = std::make_shared<HttpRequest>(std::move(request));
        const bool queued =
            server_->submit(kind.lane, stream_.get_executor(), [self, shared, kind, keepAlive] {
                auto response = std::make_shared<HttpResponse>(self->server_->handle(*shared));
                asio::post(self->stream_.get_executor(), [self, shared, kind, keepAlive, response] {
                    self->reply(shared->method, shared->target, kind.endpoint, *response,
                                keepAlive);
                });
            });
        if (!queued) {
            constexpr std::chrono::seconds kBusyRetry{1};
            replyRetryLater(*shared, kind.endpoint,
                            busyRefusal(503, "The service is busy; retry later", kBusyRetry),
                            kBusyRetry, keepAlive);
        }
    }

    void replyRetryLater(const HttpRequest& request, std::string_view endpoint,
                         const HttpResponse& answer, std::chrono::seconds retryAfter,
                         bool keepAlive) {
        retryAfter_ = retryAfter;
        reply(request.method, request.target, endpoint, answer, keepAlive);
    }

    void reply(const std::string& method, const std::string& target, std::string_view endpoint,
               const HttpResponse& answer, bool keepAlive) {
        response_.emplace(static_cast<http::status>(answer.status), 11);
        response_->set(http::field::server, "karvel-service");
        response_->set(http::field::content_type, "application/json");
        response_->set(http::field::cache_control, "no-store");
        if (retryAfter_.count() > 0) {
            response_->set(http::field::retry_after, std::to_string(retryAfter_.count()));
            retryAfter_ = std::chrono::seconds(0);
        }
        response_->keep_alive(keepAlive && !server_->stopping());
        response_->body() = answer.body;
        response_->prepare_payload();
        server_->logAccess(AccessRecord{remote(), method, target, endpoint, answer.status,
                                        answer.body.size(),
                                        std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - started_),
                                        answer.status >= 500 ? answer.cause : std::string()});
        expireAfter(server_->config().timeout);
        http::async_write(stream_, *response_,
                          [self = this->shared_from_this()](const error_code& ec, std::size_t) {
                              self->onWrite(ec);
                          });
    }

    void onWrite(const error_code& ec) {
        ++answered_;
        const bool keepAlive = response_->keep_alive();
        response_.reset();
        if (ec || !keepAlive) {
            close();
        } else {
            readHeader();
        }
    }

    void close() {
        enter(Stage::busy);  // nothing left to cancel or shed
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            expireAfter(server_->config().timeout);
            // Send our close_notify without waiting for the peer's: a reply is framed by its
            // length, so nothing after it matters, and waiting only holds the connection open.
            SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
            stream_.async_shutdown([self = this->shared_from_this()](const error_code&) {
                error_code ignored;
                beast::get_lowest_layer(self->stream_)
                    .socket()
                    .shutdown(tcp::socket::shutdown_both, ignored);
                beast::get_lowest_layer(self->stream_).close();
            });
        } else {
            error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            stream_.close();
        }
    }

    std::shared_ptr<ServerCore> server_;
    TlsContextPtr tls_;  // before the stream, which uses it
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::seconds retryAfter_{0};
    std::size_t answered_ = 0;
};

}  // namespace

void ServerCore::listen(tcp::endpoint endpoint) {
    using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
    {
        // First a socket that does not share its port: its bind fails, as it must, when anything
        // else listens there already, even another server sharing that port among its own.
        tcp::acceptor probe(mainLoop());
        probe.open(endpoint.protocol());
        probe.set_option(asio::socket_base::reuse_address(true));
        probe.bind(endpoint);
        endpoint.port(probe.local_endpoint().port());  // the one chosen, when asked for any
    }
    for (const auto& loop : loops_) {
        auto listener = std::make_unique<Listener>(*loop);
        listener->acceptor.open(endpoint.protocol());
        listener->acceptor.set_option(asio::socket_base::reuse_address(true));
        listener->acceptor.set_option(ReusePort(true));
        listener->acceptor.bind(endpoint);
        listener->acceptor.listen(asio::socket_base::max_listen_connections);
        listeners_.push_back(std::move(listener));
    }
}

void ServerCore::accept(Listener& listener) {
    listener.acceptor.async_accept(
        listener.peer, [self = shared_from_this(), &listener](const error_code& ec, Socket socket) {
            if (ec) {
                if (!self->stopping()) {
                    self->acceptLater(listener);
                }
                return;
            }
            try {
                self->admit(std::move(socket), listener.peer);
            } catch (const std::exception& failure) {
                // The socket, if not handed to a session, closes with it.
                self->logEvent(std::string("cannot take a connection: ") + failure.what());
            }
            self->accept(listener);
        });
}

// Over a bound, the connection is dropped at once rather than queued.
void ServerCore::admit(Socket socket, const tcp::endpoint& peer) {
    error_code ec;
    std::string address = peer.address().to_string();
    if (!claimAddress(address)) {
        return;
    }
    if (openConnections_.fetch_add(1) >= config_.maxConnections && !shedOne()) {
        --openConnections_;
        const std::lock_guard lock(sessionsMutex_);
        releaseAddress(address);
        return;
    }
    // From here the session owns both counts, even if making it fails.
    struct Claim {
        ServerCore* core;
        const std::string& address;
        bool held = true;
        ~Claim() {
            if (held) {
                core->leave(nullptr, address);
            }
        }
    } claim{this, address};
    // Small replies must not wait for the peer's delayed ACK of the TLS records before.
    socket.set_option(tcp::no_delay(true), ec);
    std::string remote = address + ":" + std::to_string(peer.port());
    TlsContextPtr tls;
    {
        const std::lock_guard lock(tlsMutex_);
        tls = tls_;
    }
    std::shared_ptr<SessionBase> session;
    if (tls) {
        auto tlsSession = std::make_shared<Session<TlsStream>>(
            shared_from_this(), tls, address, std::move(remote), std::move(socket), *tls);
        claim.held = false;
        tlsSession->start();
    } else {
        auto plainSession = std::make_shared<Session<PlainStream>>(
            shared_from_this(), nullptr, address, std::move(remote), std::move(socket));
        claim.held = false;
        plainSession->start();
    }
}

// After a failed accept (out of file descriptors, say), wait a little instead of spinning.
void ServerCore::acceptLater(Listener& listener) {
    listener.retry.expires_after(std::chrono::milliseconds(50));
    listener.retry.async_wait([self = shared_from_this(), &listener](const error_code& ec) {
        if (!ec && !self->stopping()) {
            self->accept(listener);
        }
    });
}

void ServerCore::awaitReload() {
    reloadSignal_.async_wait([self = shared_from_this()](const error_code& ec, int) {
        if (ec || self->stopping()) {
            return;
        }
        self->reloadTls();
        self->awaitReload();
    });
}

// A pair that does not load leaves the one in use in place: a typo must not take the service
// down or leave it without a certificate.
void ServerCore::reloadTls() {
    if (!usesTls_) {
        logEvent("SIGHUP: no TLS in use, nothing to reload");
        return;
    }
    try {
        TlsContextPtr fresh = makeServerTlsContext(config_.tlsCertFile, config_.tlsKeyFile);
        {
            const std::lock_guard lock(tlsMutex_);
            tls_ = std::move(fresh);
        }
        logEvent("SIGHUP: reloaded the certificate " + config_.tlsCertFile +
                 " for new connections");
    } catch (const std::exception& failure) {
        logEvent("SIGHUP: refused the certificate " + config_.tlsCertFile + " and key " +
                 config_.tlsKeyFile + " (" + failure.what() + "); keeping the one in use");
    }
}

HttpServer::HttpServer(HttpServerConfig config, RequestHandler handler,
                       RequestClassifier classifier, QuickAnswer quick, ServerLog log)
    : core_(std::make_shared<ServerCore>(std::move(config), std::move(handler),
                                         std::move(classifier), std::move(quick), std::move(log))) {
}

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

void HttpServer::stop() {
    core_->beginStop();
}

}  // namespace karvel::service::server
