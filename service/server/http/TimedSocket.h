#pragma once

// A connection's socket with one time limit for whatever it waits for, the lowest layer of the
// direct TLS stream (DirectTlsStream.h). Included by that header alone.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "ServerCore.h"

namespace karvel::service::server {

// The limit is kept lazily: moving it costs no timer operation, and one wait of the timer,
// renewed when it falls due before the limit, covers all of a connection's steps. When the
// limit passes, what waits is cancelled and what starts afterwards fails at once with
// beast::error::timeout, until a new limit is set.
class TimedSocket {
public:
    using executor_type = LoopExecutor;
    using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, LoopExecutor>;
    using Clock = std::chrono::steady_clock;

    explicit TimedSocket(Socket socket)
        : limit_(std::make_shared<Limit>(socket.get_executor())), socket_(std::move(socket)) {
        limit_->socket = &socket_;
    }
    TimedSocket(const TimedSocket&) = delete;
    TimedSocket& operator=(const TimedSocket&) = delete;
    // A session may end on another thread than its loop's (the last to hold it may be a worker,
    // or a loop shedding connections), while this loop runs the timer's handler.
    ~TimedSocket() {
        const std::lock_guard lock(limit_->guard);
        limit_->socket = nullptr;
        limit_->timer.cancel();
    }

    executor_type get_executor() { return socket_.get_executor(); }
    Socket& socket() { return socket_; }
    bool expired() const { return limit_->expired; }

    void expires_after(Clock::duration limit) {
        Limit& state = *limit_;
        state.deadline = Clock::now() + limit;
        state.expired = false;
        if (!state.waiting) {
            state.timer.expires_at(state.deadline);
            wait(limit_);
        } else if (state.deadline < state.timer.expiry() &&
                   state.timer.expires_at(state.deadline) > 0) {
            wait(limit_);  // the longer wait was cancelled
        }
    }

    // Stops what waits, as the limit passing does.
    void cancel() {
        boost::beast::error_code ignored;
        socket_.cancel(ignored);
    }

    void close() {
        boost::beast::error_code ignored;
        socket_.close(ignored);
    }

    // Reads the socket itself, within the limit.
    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        if (limit_->expired) {
            failLate(std::forward<Handler>(handler), 0);
            return;
        }
        socket_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    // Waits for the socket to be readable or writable, within the limit.
    template <class Handler>
    void async_wait(Socket::wait_type type, Handler&& handler) {
        if (limit_->expired) {
            failLate(std::forward<Handler>(handler));
            return;
        }
        socket_.async_wait(type, std::forward<Handler>(handler));
    }

private:
    // Shared with the timer's handler, which may run after the socket is gone.
    struct Limit {
        explicit Limit(const LoopExecutor& loop) : timer(loop) {}
        boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, LoopExecutor>
            timer;
        Clock::time_point deadline;
        std::mutex guard;          // between the timer's handler and ~TimedSocket
        Socket* socket = nullptr;  // null once the socket is gone
        bool waiting = false;      // for the timer
        bool expired = false;
    };

    static void wait(const std::shared_ptr<Limit>& limit) {
        limit->waiting = true;
        limit->timer.async_wait([limit](const boost::beast::error_code& ec) {
            const std::lock_guard lock(limit->guard);
            if (ec == boost::asio::error::operation_aborted || limit->socket == nullptr) {
                return;  // moved sooner (a new wait runs) or the socket is gone
            }
            limit->waiting = false;
            if (Clock::now() < limit->deadline) {
                limit->timer.expires_at(limit->deadline);
                wait(limit);
                return;
            }
            limit->expired = true;
            boost::beast::error_code ignored;
            limit->socket->cancel(ignored);
        });
    }

    template <class Handler, class... Results>
    void failLate(Handler&& handler, Results... results) {
        boost::asio::post(socket_.get_executor(),
                          boost::beast::bind_front_handler(
                              std::forward<Handler>(handler),
                              boost::beast::error_code(boost::beast::error::timeout), results...));
    }

    std::shared_ptr<Limit> limit_;
    Socket socket_;
};

}  // namespace karvel::service::server
