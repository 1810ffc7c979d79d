// The server's loops and their threads, signals and certificate reloads, the listeners with
// their accept loop and admission, and the request policy that sessions ask: classes, rate
// tokens, lanes and the guard around the handler.
#include "ServerCore.h"

#include <unistd.h>

#include <boost/asio/post.hpp>
#include <thread>

#include "Refusals.h"
#include "Session.h"
#include "TlsContext.h"
#include "WakeOneLoop.h"

namespace karvel::service::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// One loop per network thread, each running alone: a connection stays on the loop that
// accepted it, so its handlers neither hop between threads nor contend for one queue.
std::vector<std::unique_ptr<asio::io_context>> makeLoops(std::size_t count) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
        loops.push_back(std::make_unique<asio::io_context>(1));
    }
    return loops;
}

IpAddress ipAddressOf(const asio::ip::address& address) {
    return address.is_v4() ? IpAddress::v4(address.to_v4().to_bytes())
                           : IpAddress::v6(address.to_v6().to_bytes());
}

}  // namespace

ServerCore::ServerCore(HttpServerConfig config, RequestHandler handler,
                       RequestClassifier classifier, MemoryHandler fromMemory, ServerLog log)
    : config_(std::move(config)),
      handler_(std::move(handler)),
      classifier_(std::move(classifier)),
      fromMemory_(std::move(fromMemory)),
      log_(std::move(log)),
      limits_(config_.allowances),
      loops_(makeLoops(config_.threads)),
      signals_(mainLoop(), SIGINT, SIGTERM),
      reloadSignal_(mainLoop(), SIGHUP) {
    for (auto& loop : loops_) {
        keepLoopsRunning_.push_back(asio::make_work_guard(*loop));
    }
    if (usesTls_) {
        ticketKeys_ = config_.tlsTicketKeyFile.empty()
                          ? std::make_shared<TicketKeyRing>()
                          : std::make_shared<TicketKeyRing>(config_.tlsTicketKeyFile);
        tls_ = makeServerTlsContext(config_.tlsCertFile, config_.tlsKeyFile, ticketKeys_,
                                    config_.tlsSessionLifetime, handshakes_);
    }
    listen(tcp::endpoint(asio::ip::make_address(config_.bindAddress), config_.port));
}

void ServerCore::run() {
    signals_.async_wait([self = shared_from_this()](const error_code& ec, int) {
        if (!ec) {
            self->beginStop();
        }
    });
    awaitReload();
    for (const auto& listener : listeners_) {
        accept(*listener);
        pace(*listener);
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < loops_.size(); ++i) {
        threads.emplace_back([this, i] { runIo(*loops_[i]); });
    }
    runIo(mainLoop());
    for (auto& thread : threads) {
        thread.join();
    }
    logHandshakes();
}

void ServerCore::beginStop() {
    asio::post(mainLoop(), [self = shared_from_this()] {
        if (self->stopping_.exchange(true)) {
            return;
        }
        self->keepLoopsRunning_.clear();  // each loop now ends with its last connection
        for (const auto& listener : self->listeners_) {
            // On the listener's own loop, where its accepts run.
            asio::post(listener->acceptor.get_executor(), [self, &listener = *listener] {
                // Out of the loop's poller first, as the socket stays open under the other
                // loops' descriptors: a watch left behind would name a freed descriptor.
                error_code ignored;
                const int own = listener.acceptor.release(ignored);
                if (own >= 0) {
                    ::close(own);
                }
                listener.retry.cancel();
                listener.pace.cancel();
            });
        }
        error_code ignored;
        self->signals_.cancel(ignored);
        self->reloadSignal_.cancel(ignored);
        for (const auto& connection : self->connections_.open()) {
            connection->stopIfIdle();
        }
    });
}

RequestClass ServerCore::classify(std::string_view method, std::string_view target) const {
    return classifier_ ? classifier_(method, target)
                       : RequestClass{Lane::writes, Allowance::common, kUnroutedEndpoint, {}};
}

bool ServerCore::submit(Lane lane, const LoopExecutor& loop, std::function<void()> job) {
    WorkerPool& pool = lane == Lane::reads ? reads_ : writes_;
    return pool.trySubmit([work = asio::make_work_guard(loop), job = std::move(job)]() mutable {
        job();
        // The job's hold on its session goes first: the last hold on this server must
        // not be dropped on a worker, whose pool it would then have to join.
        job = nullptr;
        work.reset();
    });
}

HttpResponse ServerCore::handle(const HttpRequest& request) const {
    try {
        return handler_(request);
    } catch (const std::exception& failure) {
        return refusals::handlerFailed(failure.what());
    } catch (...) {
        return refusals::handlerFailed("an unknown exception");
    }
}

// An exception from a handler ends that handler, never the thread or the process.
void ServerCore::runIo(asio::io_context& loop) {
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

// One listening socket, which every loop watches under a descriptor of its own: the kernel wakes
// one loop that waits for a connection, if any waits, so an idle loop takes it. (A socket per
// loop sharing the port would have the kernel choose by a hash of the addresses, blind to how
// busy each loop is.)
void ServerCore::listen(const tcp::endpoint& endpoint) {
    tcp::acceptor shared(mainLoop());
    shared.open(endpoint.protocol());
    shared.set_option(asio::socket_base::reuse_address(true));
    shared.bind(endpoint);
    shared.listen(asio::socket_base::max_listen_connections);
    // Out of the main loop's poller, which watches it under another descriptor below.
    const struct Owned {
        int descriptor;
        ~Owned() { ::close(descriptor); }
    } socket{shared.release()};
    bool eachWakesAlone = true;
    for (const auto& loop : loops_) {
        auto listener = std::make_unique<Listener>(*loop);
        const int own = ::dup(socket.descriptor);
        if (own < 0) {
            throw boost::system::system_error(errno, boost::system::system_category(),
                                              "cannot share the listening socket");
        }
        error_code failed;
        listener->acceptor.assign(endpoint.protocol(), own, failed);
        if (failed) {
            ::close(own);
            throw boost::system::system_error(failed, "cannot watch the listening socket");
        }
        eachWakesAlone = wakeOneLoopOnly(own) && eachWakesAlone;
        listeners_.push_back(std::move(listener));
    }
    if (!eachWakesAlone) {
        logEvent(
            "every waiting network thread wakes for a new connection: its poller's watch "
            "on the listening socket cannot be made exclusive here");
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
                // Not while stopping: the other loop may have ended with its last connection.
                Listener& target = self->stopping() ? listener : self->lightest(listener);
                if (&target != &listener) {
                    const auto protocol = listener.peer.protocol();
                    socket = Socket(target.acceptor.get_executor(), protocol, socket.release());
                }
                self->admit(std::move(socket), listener.peer, target);
            } catch (const std::exception& failure) {
                // The socket, if not handed to a session, closes with it.
                self->logEvent(std::string("cannot take a connection: ") + failure.what());
            }
            self->accept(listener);
        });
}

// The kernel wakes the first loop that waits, in the order they began to watch: at light load
// always the same one, which would gather every long-lived connection. A connection goes to the
// loop with the fewest open, when that is fewer than the accepting loop's.
ServerCore::Listener& ServerCore::lightest(Listener& accepting) {
    Listener* best = &accepting;
    int fewest = accepting.connections.load(std::memory_order_relaxed);
    for (const auto& listener : listeners_) {
        const int open = listener->connections.load(std::memory_order_relaxed);
        if (open < fewest) {
            best = listener.get();
            fewest = open;
        }
    }
    return *best;
}

// Over a bound, the connection is dropped at once rather than queued.
// A balancer's connection is counted under its client's address once its PROXY header names it.
void ServerCore::admit(Socket socket, const tcp::endpoint& peer, Listener& loop) {
    const IpAddress peerAddress = ipAddressOf(peer.address()).unmapped();
    const std::optional<IpAddress> balancer =
        config_.proxyFrom.contains(peerAddress) ? std::optional(peerAddress) : std::nullopt;
    std::string address = balancer ? std::string() : addressLimitKey(peerAddress);
    std::string site = balancer ? std::string() : addressSiteKey(peerAddress);
    if (!connections_.admit(address)) {
        return;
    }
    // From here the session owns the place taken, even if making it fails.
    struct Claim {
        ConnectionRegistry& connections;
        const std::string& address;
        bool held = true;
        ~Claim() {
            if (held) {
                connections.leave(nullptr, address);
            }
        }
    } claim{connections_, address};
    std::string remote = peerAddress.text() + ":" + std::to_string(peer.port());
    TlsContextPtr tls;
    {
        const std::lock_guard lock(tlsMutex_);
        tls = tls_;
    }
    if (tls) {
        auto session = std::make_shared<Session<TlsStream>>(
            shared_from_this(), tls, address, std::move(site), std::move(remote), balancer,
            loop.connections, std::move(socket), *tls);
        claim.held = false;
        session->start();
    } else {
        auto session = std::make_shared<Session<PlainStream>>(
            shared_from_this(), nullptr, address, std::move(site), std::move(remote), balancer,
            loop.connections, std::move(socket));
        claim.held = false;
        session->start();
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

// A loop's earliest timer is kept in the kernel (a timerfd), and every change of it is a system
// call. A connection sets and clears a timer for each of its steps, each the earliest of its loop
// when connections are few; a timer that always falls due within half a second, sooner than any
// connection's limit (a second at least), takes that place, and theirs then cost no system call.
void ServerCore::pace(Listener& listener) {
    listener.pace.expires_after(std::chrono::milliseconds(500));
    listener.pace.async_wait([self = shared_from_this(), &listener](const error_code& ec) {
        if (!ec && !self->stopping()) {
            self->pace(listener);
        }
    });
}

void ServerCore::awaitReload() {
    reloadSignal_.async_wait([self = shared_from_this()](const error_code& ec, int) {
        if (ec || self->stopping()) {
            return;
        }
        self->logHandshakes();
        self->reloadTicketKeys();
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
        TlsContextPtr fresh =
            makeServerTlsContext(config_.tlsCertFile, config_.tlsKeyFile, ticketKeys_,
                                 config_.tlsSessionLifetime, handshakes_);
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

void ServerCore::logHandshakes() {
    if (usesTls_) {
        logEvent("TLS handshakes since start: " + std::to_string(handshakes_->full.load()) +
                 " full, " + std::to_string(handshakes_->resumed.load()) + " resumed");
    }
}

// Like the certificate, a key file that does not read leaves the keys in use in place.
void ServerCore::reloadTicketKeys() {
    if (!ticketKeys_ || ticketKeys_->file().empty()) {
        return;
    }
    if (const auto error = ticketKeys_->reload()) {
        logEvent("SIGHUP: refused the session ticket keys (" + *error +
                 "); keeping the ones in use");
    } else {
        logEvent("SIGHUP: reloaded the session ticket keys " + ticketKeys_->file());
    }
}

}  // namespace karvel::service::server
