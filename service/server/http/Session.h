#pragma once

// One connection: its first bytes judged for a PROXY header, an optional TLS handshake, then
// requests read and answered one at a time.
// Included by ServerCore.cpp alone, where connections are made.

#include <netinet/tcp.h>

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "AddressRanges.h"
#include "ConnectionPreface.h"
#include "ConnectionRegistry.h"
#include "DirectTlsStream.h"
#include "ProxyHeader.h"
#include "Refusals.h"
#include "ServerCore.h"

namespace karvel::service::server {

using PlainStream = boost::beast::basic_stream<boost::asio::ip::tcp, LoopExecutor>;
using TlsStream = DirectTlsStream;

template <class Stream>
class Session : public TrackedConnection, public std::enable_shared_from_this<Session<Stream>> {
public:
    template <class... StreamArgs>
    Session(std::shared_ptr<ServerCore> server, TlsContextPtr tls, std::string address,
            std::string site, std::string remote, std::optional<IpAddress> balancer,
            std::atomic<int>& loopConnections, StreamArgs&&... streamArgs)
        : TrackedConnection(std::move(address), std::move(remote)),
          loopConnections_(loopConnections),
          site_(std::move(site)),
          server_(std::move(server)),
          tls_(std::move(tls)),
          balancer_(balancer),
          stream_(std::forward<StreamArgs>(streamArgs)...),
          buffer_(server_->config().headerLimit + server_->config().bodyLimit + 1024) {
        loopConnections_.fetch_add(1, std::memory_order_relaxed);
    }

    ~Session() override {
        loopConnections_.fetch_sub(1, std::memory_order_relaxed);
        server_->connections().leave(this, address());
    }

    void start() {
        server_->connections().enroll(this->shared_from_this());
        boost::asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
            // The PROXY header and the TLS handshake share one time limit.
            self->expireAfter(self->server_->config().handshakeTimeout);
            self->readPreface();
        });
    }

    void stopIfIdle() override {
        boost::asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->stage() != ConnectionStage::busy) {
                boost::beast::get_lowest_layer(self->stream_).cancel();
            }
        });
    }

private:
    using error_code = boost::beast::error_code;
    using Cork = boost::asio::detail::socket_option::boolean<IPPROTO_TCP, TCP_CORK>;

    // Answers for requests that never reach the handler.
    static HttpResponse refusalFor(const error_code& ec) {
        namespace http = boost::beast::http;
        if (ec == http::error::body_limit) {
            return refusals::bodyTooLarge();
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            return refusals::headerTooLarge();
        }
        return refusals::malformedRequest();
    }

    static bool isHttpParseError(const error_code& ec) {
        namespace http = boost::beast::http;
        return ec.category() == make_error_code(http::error::bad_target).category() &&
               ec != http::error::end_of_stream && ec != http::error::partial_message;
    }

    void expireAfter(std::chrono::milliseconds limit) {
        boost::beast::get_lowest_layer(stream_).expires_after(limit);
    }

    void readPreface() {
        boost::beast::get_lowest_layer(stream_).async_read_some(
            boost::asio::buffer(preface_.data() + prefaceSize_, preface_.size() - prefaceSize_),
            [self = this->shared_from_this()](const error_code& ec, std::size_t size) {
                self->onPreface(ec, size);
            });
    }

    void onPreface(const error_code& ec, std::size_t size) {
        if (ec) {
            close();
            return;
        }
        prefaceSize_ += size;
        const PrefaceVerdict verdict =
            judgePreface(std::span(preface_.data(), prefaceSize_), balancer_.has_value());
        switch (verdict.kind) {
            case PrefaceVerdict::Kind::needMore:
                readPreface();
                return;
            case PrefaceVerdict::Kind::refuse:
                logRefusedPreface(verdict.reason);
                close();
                return;
            case PrefaceVerdict::Kind::proceed:
                break;
        }
        if (balancer_ && !takeClientAddress(verdict.client)) {
            close();
            return;
        }
        const auto rest = boost::asio::buffer(preface_.data() + verdict.consumed,
                                              prefaceSize_ - verdict.consumed);
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream_.async_handshake(
                boost::asio::ssl::stream_base::server, rest,
                [self = this->shared_from_this()](const error_code& e, std::size_t) {
                    e ? self->close() : self->readHeader();
                });
        } else {
            buffer_.commit(boost::asio::buffer_copy(buffer_.prepare(rest.size()), rest));
            readHeader();
        }
    }

    // Logged like a request, so that a flood of them is summarised like one (see ServerLog).
    void logRefusedPreface(const std::string& reason) {
        const std::string client = balancer_ ? addressLimitKey(*balancer_) : address();
        server_->logAccess(AccessRecord{remote(), "-", "-", kProxyHeaderEndpoint, 0, 0,
                                        std::chrono::microseconds(0), reason, client, true});
    }

    // Counts a balancer's connection under the client its header names (the balancer itself
    // for its own LOCAL connections); false when that address is at its bound.
    bool takeClientAddress(const std::optional<IpEndpoint>& client) {
        const IpAddress address = client ? client->address.unmapped() : *balancer_;
        std::string key = addressLimitKey(address);
        if (!server_->connections().claimAddress(key)) {
            return false;
        }
        becomeFrom(std::move(key),
                   client ? address.text() + ":" + std::to_string(client->port) : remote());
        site_ = addressSiteKey(address);
        return true;
    }

    void readHeader() {
        if (server_->stopping() || !enter(ConnectionStage::waiting)) {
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
        boost::beast::http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](const error_code& ec, std::size_t) {
                self->onHeader(ec);
            });
    }

    void onHeader(const error_code& ec) {
        if (ec || parser_->is_done()) {
            onRead(ec);
            return;
        }
        expireAfter(server_->config().timeout);
        boost::beast::http::async_read(stream_, buffer_, *parser_,
                                       [self = this->shared_from_this()](
                                           const error_code& e, std::size_t) { self->onRead(e); });
    }

    void onRead(const error_code& ec) {
        started_ = std::chrono::steady_clock::now();
        if (!ec) {
            if (!enter(ConnectionStage::busy)) {
                close();
                return;
            }
            const auto& message = parser_->get();
            chooseSending(message.keep_alive());
            dispatch(HttpRequest{std::string(message.method_string()),
                                 std::string(message.target()),
                                 message.body(),
                                 {}},
                     message.keep_alive());
        } else if (isHttpParseError(ec) && enter(ConnectionStage::busy)) {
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
        request.match = kind.match;
        const std::chrono::seconds wait =
            server_->takeToken(kind.allowance, ClientKeys{address(), site_});
        if (wait.count() > 0) {
            replyRetryLater(request, kind.endpoint, refusals::tooManyRequests(wait), wait,
                            keepAlive);
            return;
        }
        if (kind.lane == Lane::network) {
            reply(request.method, request.target, kind.endpoint, server_->handle(request),
                  keepAlive);
            return;
        }
        if (kind.lane == Lane::reads) {
            if (const std::optional<HttpResponse> known = server_->handleFromMemory(request)) {
                reply(request.method, request.target, kind.endpoint, *known, keepAlive);
                return;
            }
        }
        if (kind.allowance == Allowance::poll) {
            // Not in memory: the store is asked, and that counts as any other request does.
            const std::chrono::seconds storeWait =
                server_->takeToken(Allowance::common, ClientKeys{address(), site_});
            if (storeWait.count() > 0) {
                replyRetryLater(request, kind.endpoint, refusals::tooManyRequests(storeWait),
                                storeWait, keepAlive);
                return;
            }
        }
        auto self = this->shared_from_this();
        auto shared = std::make_shared<HttpRequest>(std::move(request));
        const bool queued =
            server_->submit(kind.lane, stream_.get_executor(), [self, shared, kind, keepAlive] {
                auto response = std::make_shared<HttpResponse>(self->server_->handle(*shared));
                boost::asio::post(self->stream_.get_executor(),
                                  [self, shared, kind, keepAlive, response] {
                                      self->reply(shared->method, shared->target, kind.endpoint,
                                                  *response, keepAlive);
                                  });
            });
        if (!queued) {
            constexpr std::chrono::seconds kBusyRetry{1};
            replyRetryLater(*shared, kind.endpoint, refusals::serviceBusy(kBusyRetry), kBusyRetry,
                            keepAlive);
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
        namespace http = boost::beast::http;
        const bool shed = retryAfter_.count() > 0;
        response_.emplace(static_cast<http::status>(answer.status), 11);
        response_->set(http::field::server, "karvel-service");
        response_->set(http::field::content_type, answer.contentType);
        response_->set(http::field::cache_control, answer.cacheControl);
        for (const auto& [name, value] : answer.headers) {
            response_->set(name, value);
        }
        // A database out of reach (restarting, or failing over to its standby) is usually back
        // within seconds: every 503 says when to try again.
        constexpr std::chrono::seconds kUnavailableRetry{1};
        if (answer.status == 503 && retryAfter_.count() == 0) {
            retryAfter_ = kUnavailableRetry;
        }
        if (retryAfter_.count() > 0) {
            response_->set(http::field::retry_after, std::to_string(retryAfter_.count()));
            retryAfter_ = std::chrono::seconds(0);
        }
        response_->keep_alive(keepAlive && !server_->stopping());
        response_->body() = answer.body;
        response_->prepare_payload();
        server_->logAccess(AccessRecord{
            remote(), method, target, endpoint, answer.status, answer.body.size(),
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  started_),
            answer.status >= 500 ? answer.cause : std::string(), address(), shed});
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

    // A connection kept open sends each reply at once, without waiting for the peer's delayed
    // ACK of what went before (Nagle). The reply to a peer that asked us to close is held back
    // until the close sends it with our close_notify and the FIN: one segment rather than three.
    void chooseSending(bool keepAlive) {
        auto& socket = boost::beast::get_lowest_layer(stream_).socket();
        error_code ignored;  // either way only segments or a wait would be saved
        if (!keepAlive) {
            socket.set_option(Cork(true), ignored);
            sending_ = Sending::heldUntilClose;
        } else if (sending_ == Sending::asTcpDecides) {
            socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
            sending_ = Sending::eachReplyAtOnce;
        }
    }

    // Bytes the peer sent after all, left unread, turn a close into a reset, which would drop
    // what is held back: that leaves first.
    void closeSocket() {
        auto& socket = boost::beast::get_lowest_layer(stream_).socket();
        error_code ignored;
        if (sending_ == Sending::heldUntilClose && socket.available(ignored) > 0) {
            socket.set_option(Cork(false), ignored);
        }
        boost::beast::get_lowest_layer(stream_).close();
    }

    void close() {
        using boost::asio::ip::tcp;
        enter(ConnectionStage::busy);  // nothing left to cancel or shed
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            expireAfter(server_->config().timeout);
            // Send our close_notify without waiting for the peer's: a reply is framed by its
            // length, so nothing after it matters, and waiting only holds the connection open.
            SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
            stream_.async_shutdown(
                [self = this->shared_from_this()](const error_code&) { self->closeSocket(); });
        } else {
            error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            stream_.close();
        }
    }

    std::atomic<int>& loopConnections_;  // of the loop serving this connection
    std::string site_;  // the client's coarser block for the limits, see addressSiteKey
    std::shared_ptr<ServerCore> server_;
    TlsContextPtr tls_;                        // before the stream, which uses it
    const std::optional<IpAddress> balancer_;  // the peer, when it is a balancer
    Stream stream_;
    // The first bytes, judged for a PROXY header before TLS starts with what follows it.
    std::array<std::uint8_t, kMaxProxyHeaderBytes> preface_{};
    std::size_t prefaceSize_ = 0;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::optional<boost::beast::http::response<boost::beast::http::string_body>> response_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::seconds retryAfter_{0};
    std::size_t answered_ = 0;
    enum class Sending { asTcpDecides, eachReplyAtOnce, heldUntilClose };  // see chooseSending
    Sending sending_ = Sending::asTcpDecides;
};

}  // namespace karvel::service::server
