#pragma once

// TLS straight on a connection's socket: OpenSSL reads and writes the socket through a BIO of
// its own (SocketBio.h), and the stream waits for the socket only when OpenSSL would block.
// Asio's own TLS stream instead moves every record through a pair of memory buffers and makes a
// socket operation, with its completion handler, of each step of a handshake.
// Included by Session.h and by its own test.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/error.hpp>
#include <cerrno>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "SocketBio.h"
#include "TimedSocket.h"

namespace karvel::service::server {

class DirectTlsStream {
public:
    using executor_type = LoopExecutor;
    using error_code = boost::beast::error_code;

    DirectTlsStream(TimedSocket::Socket socket, boost::asio::ssl::context& context)
        : next_(std::move(socket)), tls_(SSL_new(context.native_handle())) {
        if (tls_ == nullptr) {
            throw std::bad_alloc();
        }
        // A write retried after a wait may pass its bytes from elsewhere; a write may take a
        // record's worth and report it; an idle connection holds no record buffers.
        SSL_set_mode(tls_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                               SSL_MODE_RELEASE_BUFFERS);
        // Whatever the socket holds is taken at once, not a record header and then its body.
        SSL_set_read_ahead(tls_, 1);
        SSL_set_accept_state(tls_);
    }
    DirectTlsStream(const DirectTlsStream&) = delete;
    DirectTlsStream& operator=(const DirectTlsStream&) = delete;
    ~DirectTlsStream() { SSL_free(tls_); }

    executor_type get_executor() { return next_.get_executor(); }
    TimedSocket& next_layer() { return next_; }
    SSL* native_handle() { return tls_; }

    // The server's handshake; `alreadyRead` holds what was taken from the socket before it.
    template <class Handler>
    auto async_handshake(boost::asio::ssl::stream_base::handshake_type,
                         boost::asio::const_buffer alreadyRead, Handler&& handler) {
        const auto* bytes = static_cast<const std::uint8_t*>(alreadyRead.data());
        BIO* socket =
            makeSocketBio(next_.socket().native_handle(), std::span(bytes, alreadyRead.size()));
        SSL_set_bio(tls_, socket, socket);
        if (!next_.socket().native_non_blocking()) {  // else the BIO would block
            error_code ignored;
            next_.socket().native_non_blocking(true, ignored);
        }
        return run([](SSL* tls, std::size_t&) { return SSL_do_handshake(tls); },
                   std::forward<Handler>(handler));
    }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        const boost::asio::mutable_buffer first = *boost::asio::buffer_sequence_begin(buffers);
        return run(
            [first](SSL* tls, std::size_t& moved) {
                return first.size() == 0 ? 1 : SSL_read_ex(tls, first.data(), first.size(), &moved);
            },
            std::forward<Handler>(handler));
    }

    // Several buffers (a reply's header and body) are gathered first, so that they go in one
    // record rather than one each.
    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        boost::asio::const_buffer first = *boost::asio::buffer_sequence_begin(buffers);
        if (first.size() < kRecordBytes && boost::asio::buffer_size(buffers) > first.size()) {
            gathered_.resize(std::min(boost::asio::buffer_size(buffers), kRecordBytes));
            gathered_.resize(boost::asio::buffer_copy(boost::asio::buffer(gathered_), buffers));
            first = boost::asio::buffer(gathered_);
        }
        return run(
            [first](SSL* tls, std::size_t& moved) {
                return first.size() == 0 ? 1
                                         : SSL_write_ex(tls, first.data(), first.size(), &moved);
            },
            std::forward<Handler>(handler));
    }

    // Sends our close_notify and never waits for the peer's: a reply is framed by its length.
    template <class Handler>
    auto async_shutdown(Handler&& handler) {
        return run(
            [](SSL* tls, std::size_t&) {
                const int outcome = SSL_shutdown(tls);
                return outcome == 0 ? 1 : outcome;  // 0: sent, the peer's not awaited
            },
            [handler = std::forward<Handler>(handler)](const error_code& ec, std::size_t) mutable {
                std::move(handler)(ec);
            });
    }

private:
    static constexpr std::size_t kRecordBytes = std::size_t{16} * 1024;

    // One call of OpenSSL's, repeated after each wait it asks for until it is done or fails.
    template <class Step>
    struct Operation {
        Operation(DirectTlsStream& s, Step call) : stream(s), step(std::move(call)) {}

        DirectTlsStream& stream;
        Step step;
        enum class State { starting, waited, completing } state = State::starting;
        error_code result;
        std::size_t moved = 0;

        template <class Self>
        void operator()(Self& self, error_code waitError = {}) {
            if (state == State::completing) {
                self.complete(result, moved);
                return;
            }
            if (waitError) {
                // A wait the time limit cancelled says so, as one begun after it does.
                finish(self, stream.next_.expired() ? error_code(boost::beast::error::timeout)
                                                    : waitError);
                return;
            }
            if (!stream.next_.socket().is_open()) {
                // Closed: its descriptor's number may already belong to another connection.
                finish(self, boost::asio::error::bad_descriptor);
                return;
            }
            ERR_clear_error();
            errno = 0;
            moved = 0;
            const int outcome = step(stream.tls_, moved);
            if (outcome > 0) {
                finish(self, {});
                return;
            }
            switch (SSL_get_error(stream.tls_, outcome)) {
                case SSL_ERROR_WANT_READ:
                    state = State::waited;
                    stream.next_.async_wait(TimedSocket::Socket::wait_read, std::move(self));
                    return;
                case SSL_ERROR_WANT_WRITE:
                    state = State::waited;
                    stream.next_.async_wait(TimedSocket::Socket::wait_write, std::move(self));
                    return;
                case SSL_ERROR_ZERO_RETURN:
                    finish(self, boost::asio::error::eof);
                    return;
                case SSL_ERROR_SYSCALL:
                    finish(self, errno != 0
                                     ? error_code(errno, boost::system::system_category())
                                     : error_code(boost::asio::ssl::error::stream_truncated));
                    return;
                default:
                    finish(self, failure());
                    return;
            }
        }

        static error_code failure() {
            const unsigned long reason = ERR_get_error();
            return reason != 0 ? error_code(static_cast<int>(reason),
                                            boost::asio::error::get_ssl_category())
                               : error_code(boost::asio::error::connection_aborted);
        }

        // Completes in a wait's handler, or from a handler of its own when nothing was waited
        // for: never inside the call that started the operation.
        template <class Self>
        void finish(Self& self, const error_code& ec) {
            result = ec;
            if (state == State::waited) {
                self.complete(result, moved);
                return;
            }
            state = State::completing;
            boost::asio::post(stream.get_executor(), std::move(self));
        }
    };

    template <class Step, class Handler>
    auto run(Step step, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(error_code, std::size_t)>(
            Operation<Step>(*this, std::move(step)), handler, next_.socket());
    }

    TimedSocket next_;
    SSL* tls_;
    std::vector<std::uint8_t> gathered_;  // see async_write_some
};

}  // namespace karvel::service::server
