#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AccessRecord.h"
#include "ClientLimits.h"
#include "ConnectionRegistry.h"
#include "HttpMessage.h"
#include "HttpServerConfig.h"
#include "TicketKeys.h"
#include "TlsContext.h"
#include "WorkerPool.h"

namespace karvel::service::server {

// Everything of a connection runs on its loop's own executor type, which spares every
// operation the cost of a type-erased executor.
using LoopExecutor = boost::asio::io_context::executor_type;
using TlsContextPtr = std::shared_ptr<boost::asio::ssl::context>;

// The endpoint logged for requests no classifier has seen.
inline constexpr std::string_view kUnroutedEndpoint = "-";

// The server behind HttpServer: its loops and their threads, signals and certificate reloads,
// listeners and admission, and the request policy that sessions ask (classes, rate, lanes).
class ServerCore : public std::enable_shared_from_this<ServerCore> {
public:
    ServerCore(HttpServerConfig config, RequestHandler handler, RequestClassifier classifier,
               MemoryHandler fromMemory, ServerLog log);

    void run();
    void beginStop();

    bool stopping() const { return stopping_.load(); }
    const HttpServerConfig& config() const { return config_; }
    ConnectionRegistry& connections() { return connections_; }

    RequestClass classify(std::string_view method, std::string_view target) const;
    // Zero when the client may go ahead with a request drawing on `allowance`, else the
    // seconds to wait.
    std::chrono::seconds takeToken(Allowance allowance, const ClientKeys& client) {
        return limits_.take(allowance, client);
    }
    // Runs `job` on the lane's workers; false when their queue is full. The job may post back
    // to `loop`: the work guard keeps it running until it has.
    bool submit(Lane lane, const LoopExecutor& loop, std::function<void()> job);
    std::optional<HttpResponse> handleFromMemory(const HttpRequest& request) const {
        return fromMemory_ ? fromMemory_(request) : std::nullopt;
    }
    // The handler's answer; a 500 when it throws.
    HttpResponse handle(const HttpRequest& request) const;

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

    unsigned short port() const { return listeners_.front()->acceptor.local_endpoint().port(); }
    bool usesTls() const { return usesTls_; }
    std::size_t openConnections() const { return connections_.count(); }
    std::size_t queuedRequests() const { return reads_.queued() + writes_.queued(); }

private:
    using Acceptor = boost::asio::basic_socket_acceptor<boost::asio::ip::tcp, LoopExecutor>;
    using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, LoopExecutor>;

    // Each loop's watch on the one listening socket: a new connection wakes one waiting loop,
    // and is served on the loop with the fewest open then.
    struct Listener {
        explicit Listener(boost::asio::io_context& loop)
            : acceptor(loop.get_executor()), retry(loop), pace(loop) {}
        Acceptor acceptor;
        boost::asio::ip::tcp::endpoint peer;  // of the connection being accepted
        boost::asio::steady_timer retry;      // after a failed accept
        boost::asio::steady_timer pace;       // see ServerCore::pace
        std::atomic<int> connections{0};      // open on this loop, see ServerCore::lightest
    };

    void listen(const boost::asio::ip::tcp::endpoint& endpoint);
    void accept(Listener& listener);
    Listener& lightest(Listener& accepting);
    void admit(Socket socket, const boost::asio::ip::tcp::endpoint& peer, Listener& loop);
    void acceptLater(Listener& listener);
    void pace(Listener& listener);
    void awaitReload();
    void reloadTls();
    void reloadTicketKeys();
    void logHandshakes();
    // Takes the signals and keeps the timers of the server itself.
    boost::asio::io_context& mainLoop() { return *loops_.front(); }
    void runIo(boost::asio::io_context& loop);
    // A request whose handler throws gets its 500 from handle(); what throws around it in a
    // worker job (an allocation on the way back, say) costs that connection only, and is logged.
    WorkerPool::FailureReport jobFailures() {
        return [this](const std::string& cause) { logEvent("fault in a worker job: " + cause); };
    }

    HttpServerConfig config_;
    RequestHandler handler_;
    RequestClassifier classifier_;
    MemoryHandler fromMemory_;
    ServerLog log_;
    ClientLimits limits_;
    std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
    std::vector<boost::asio::executor_work_guard<LoopExecutor>> keepLoopsRunning_;
    const bool usesTls_ = !config_.tlsCertFile.empty() && !config_.tlsKeyFile.empty();
    std::mutex tlsMutex_;
    std::shared_ptr<TicketKeyRing> ticketKeys_;  // shared by every TLS context, kept on reload
    std::shared_ptr<HandshakeCounts> handshakes_ = std::make_shared<HandshakeCounts>();
    TlsContextPtr tls_;  // replaced on SIGHUP; sessions keep the one they started with
    std::vector<std::unique_ptr<Listener>> listeners_;
    boost::asio::signal_set signals_;
    boost::asio::signal_set reloadSignal_;
    std::atomic<bool> stopping_{false};
    ConnectionRegistry connections_{config_.maxConnections, config_.maxConnectionsPerAddress};
    WorkerPool reads_{config_.workers, config_.queueLimit, jobFailures()};
    WorkerPool writes_{config_.workers, config_.queueLimit, jobFailures()};
};

}  // namespace karvel::service::server
