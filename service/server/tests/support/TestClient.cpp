/*
 * Provides the test clients for the service under test. HttpsClient opens a new verified TLS
 * connection per request, and KeptAliveClient reuses one until a failure or a server close.
 * RawTlsConnection writes and reads raw bytes inside TLS, and IdleTcpConnection holds a bare TCP
 * socket. The TLS clients share openTls for connect, optional preface and handshake, and they
 * drive every step through await on their own io_context. A failed step becomes an HttpReply with
 * status 0, or a connection marked closed, instead of an exception.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace karvel::service::server::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;
using Stream = beast::ssl_stream<beast::tcp_stream>;

namespace {

// This is the limit for each connect, write, read and handshake, not for a whole request.
constexpr auto kRequestLimit = std::chrono::seconds(30);

// Runs one asynchronous operation to its end or to the time limit, whichever comes first.
template <class Start>
error_code await(asio::io_context& ioc, Stream& stream, std::chrono::milliseconds limit,
                 Start start) {
    // The result starts as timed_out and is overwritten only if the handler runs.
    error_code result = asio::error::timed_out;
    bool done = false;
    // The handler ignores extra completion arguments, such as byte counts.
    start([&](const error_code& ec, auto&&...) {
        result = ec;
        done = true;
    });
    // The context stopped when its previous run ran out of work, so it must be restarted before
    // running again.
    ioc.restart();
    ioc.run_for(limit);
    // On a timeout the pending operation is cancelled, and the context runs until the aborted
    // handler has finished. That handler writes to locals of this frame, so it must complete
    // before return. Its operation_aborted is then replaced by timed_out.
    if (!done) {
        beast::get_lowest_layer(stream).cancel();
        ioc.restart();
        ioc.run();
        result = asio::error::timed_out;
    }
    return result;
}

// The peer certificate must chain to the test CA in caFile.
asio::ssl::context clientContext(const std::string& caFile) {
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(caFile);
    tls.set_verify_mode(asio::ssl::verify_peer);
    return tls;
}

// Connects to the loopback port, sends `preface` as it is, and completes a verified TLS
// handshake for "localhost".
error_code openTls(asio::io_context& ioc, Stream& stream, unsigned short port,
                   const std::string& source, std::chrono::milliseconds limit,
                   std::string_view preface = {}) {
    // SNI and the host name check both use localhost, matching the certificate the service
    // presents.
    SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
    stream.set_verify_callback(asio::ssl::host_name_verification("localhost"));
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    tcp::socket& socket = beast::get_lowest_layer(stream).socket();
    error_code bound;
    socket.open(tcp::v4(), bound);
    // Binding to the source address with port 0 makes the service see the connection as coming
    // from that loopback address. An error from open or bind stops here.
    socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), bound);
    if (bound) {
        return bound;
    }
    if (error_code ec = await(ioc, stream, limit, [&](auto handler) {
            beast::get_lowest_layer(stream).async_connect(endpoint, handler);
        })) {
        return ec;
    }
    // The preface goes on the raw TCP socket before TLS starts, as a PROXY header would.
    if (!preface.empty()) {
        if (error_code ec = await(ioc, stream, limit, [&](auto handler) {
                asio::async_write(beast::get_lowest_layer(stream),
                                  asio::buffer(preface.data(), preface.size()), handler);
            })) {
            return ec;
        }
    }
    return await(ioc, stream, limit, [&](auto handler) {
        stream.async_handshake(asio::ssl::stream_base::client, handler);
    });
}

}  // namespace

nlohmann::json HttpReply::json() const {
    // With exceptions off, a body that is not JSON gives a discarded value rather than throwing.
    return nlohmann::json::parse(body, nullptr, false);
}

HttpsClient::HttpsClient(unsigned short port, std::string caFile, std::string source,
                         std::string preface)
    : port_(port),
      caFile_(std::move(caFile)),
      source_(std::move(source)),
      preface_(std::move(preface)) {}

HttpReply HttpsClient::get(const std::string& target) const {
    return send("GET", target, "");
}

HttpReply HttpsClient::post(const std::string& target, const std::string& body) const {
    return send("POST", target, body);
}

// Each call builds its own context, TLS context and stream, so nothing is shared between requests.
HttpReply HttpsClient::send(const std::string& method, const std::string& target,
                            const std::string& body) const {
    asio::io_context ioc;
    asio::ssl::context tls = clientContext(caFile_);
    Stream stream(ioc, tls);
    HttpReply reply;
    if (openTls(ioc, stream, port_, source_, kRequestLimit, preface_)) {
        return reply;
    }
    // The 11 selects HTTP/1.1.
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "localhost");
    // The request asks the service to close the connection after replying.
    request.set(http::field::connection, "close");
    if (method == "POST") {
        request.body() = body;
        // prepare_payload sets Content-Length from the body. GET requests carry no body.
        request.prepare_payload();
    }
    if (await(ioc, stream, kRequestLimit,
              [&](auto handler) { http::async_write(stream, request, handler); })) {
        return reply;
    }
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    if (await(ioc, stream, kRequestLimit,
              [&](auto handler) { http::async_read(stream, buffer, response, handler); })) {
        return reply;
    }
    reply.status = static_cast<int>(response.result_int());
    reply.body = response.body();
    // An absent Retry-After header yields an empty string.
    reply.retryAfter = std::string(response[http::field::retry_after]);
    return reply;
}

// The members are constructed in declaration order, and the stream needs both ioc and tls, so that
// order must stay.
struct KeptAliveClient::State {
    explicit State(const std::string& caFile) : tls(clientContext(caFile)), stream(ioc, tls) {}
    asio::io_context ioc;
    asio::ssl::context tls;
    Stream stream;
    // The buffer persists across requests because a read may take in bytes that belong to the next
    // reply.
    beast::flat_buffer buffer;
};

KeptAliveClient::KeptAliveClient(unsigned short port, const std::string& caFile,
                                 const std::string& source, std::string preface)
    : port_(port), caFile_(caFile), source_(source), preface_(std::move(preface)) {}

KeptAliveClient::~KeptAliveClient() = default;

HttpReply KeptAliveClient::get(const std::string& target) {
    return send("GET", target, "");
}

HttpReply KeptAliveClient::post(const std::string& target, const std::string& body) {
    return send("POST", target, body);
}

HttpReply KeptAliveClient::send(const std::string& method, const std::string& target,
                                const std::string& body) {
    HttpReply reply;
    // A connection is opened only when none is kept, for example on the first request or after a
    // reset.
    if (!state_) {
        state_ = std::make_unique<State>(caFile_);
        if (openTls(state_->ioc, state_->stream, port_, source_, kRequestLimit, preface_)) {
            state_.reset();
            return reply;
        }
    }
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "localhost");
    if (method == "POST") {
        request.body() = body;
        request.prepare_payload();
    }
    http::response<http::string_body> response;
    // The read is skipped if the write fails. On any failure the connection is dropped, so the
    // next request opens a new one.
    if (await(state_->ioc, state_->stream, kRequestLimit,
              [&](auto handler) { http::async_write(state_->stream, request, handler); }) ||
        await(state_->ioc, state_->stream, kRequestLimit, [&](auto handler) {
            http::async_read(state_->stream, state_->buffer, response, handler);
        })) {
        state_.reset();
        return reply;
    }
    reply.status = static_cast<int>(response.result_int());
    reply.body = response.body();
    reply.retryAfter = std::string(response[http::field::retry_after]);
    // When the service signals it will close, the state is dropped so that the next request
    // reconnects.
    if (!response.keep_alive()) {
        state_.reset();
    }
    return reply;
}

struct RawTlsConnection::State {
    explicit State(const std::string& caFile) : tls(clientContext(caFile)), stream(ioc, tls) {}
    asio::io_context ioc;
    asio::ssl::context tls;
    Stream stream;
    bool open = false;
};

RawTlsConnection::RawTlsConnection(unsigned short port, const std::string& caFile,
                                   const std::string& source)
    : state_(std::make_unique<State>(caFile)) {
    // The handshake gets a fixed 10 s limit. If it fails, later writes and reads do nothing.
    state_->open = !openTls(state_->ioc, state_->stream, port, source, std::chrono::seconds(10));
}

RawTlsConnection::~RawTlsConnection() = default;

bool RawTlsConnection::handshakeDone() const {
    return state_->open;
}

bool RawTlsConnection::write(std::string_view bytes, std::chrono::milliseconds limit) {
    if (!state_->open) {
        return false;
    }
    const error_code ec = await(state_->ioc, state_->stream, limit, [&](auto handler) {
        asio::async_write(state_->stream, asio::buffer(bytes.data(), bytes.size()), handler);
    });
    // Any error, a timeout included, marks the connection closed for good.
    state_->open = !ec;
    return state_->open;
}

// Each read gets only what remains of the single overall deadline. For example, with 500 ms, a
// reply of 100 bytes followed by a close is collected in two reads and the loop ends on the
// end-of-stream error.
std::string RawTlsConnection::readUntilClosed(std::chrono::milliseconds limit) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (state_->open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        char chunk[4096];
        std::size_t got = 0;
        const error_code ec = await(state_->ioc, state_->stream, left, [&](auto handler) {
            state_->stream.async_read_some(asio::buffer(chunk),
                                           [&, handler](const error_code& e, std::size_t n) {
                                               got = n;
                                               handler(e);
                                           });
        });
        // Bytes delivered along with an error are kept as well.
        received.append(chunk, got);
        // A timeout leaves the connection open; any other error, end of stream included, marks it
        // closed.
        if (ec == asio::error::timed_out) {
            break;
        }
        if (ec) {
            state_->open = false;
        }
    }
    return received;
}

bool RawTlsConnection::closedWithin(std::chrono::milliseconds limit) {
    // The received data is discarded; only whether the close came before the limit is returned.
    readUntilClosed(limit);
    return !state_->open;
}

std::optional<std::size_t> RawTlsConnection::unreadByService() const {
    auto& socket = beast::get_lowest_layer(state_->stream).socket();
    int unacknowledged = 0;
    // SIOCOUTQ counts our sent bytes the peer has not yet acknowledged. While any remain, the
    // service's queue is not final, so nothing is returned.
    if (ioctl(socket.native_handle(), SIOCOUTQ, &unacknowledged) != 0 || unacknowledged != 0) {
        return std::nullopt;
    }
    // The service's end of this connection, as the kernel lists it: its address, then ours.
    const auto listed = [](const tcp::endpoint& end) {
        char text[16];
        const in_addr_t address = htonl(end.address().to_v4().to_uint());
        // The port is printed in host order, so 8443 appears as 20FB.
        std::snprintf(text, sizeof text, "%08X:%04X", address, end.port());
        return std::string(text);
    };
    const std::string wanted =
        listed(socket.remote_endpoint()) + " " + listed(socket.local_endpoint());
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        std::string queues;
        // The fifth field is tx_queue:rx_queue in hex, and rx_queue holds the bytes the service
        // has received but not read.
        fields >> slot >> local >> remote >> state >> queues;
        if (local + " " + remote == wanted) {
            return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    // Only the IPv4 table is read, so no matching row gives nothing.
    return std::nullopt;
}

std::string plainHttpGet(unsigned short port, const std::string& target) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.expires_after(kRequestLimit);
    error_code ec;
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "localhost");
    request.set(http::field::connection, "close");
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // The comma expressions run each step only if the previous ones succeeded, and any error gives
    // an empty body.
    if (ec || (http::write(stream, request, ec), ec) ||
        (http::read(stream, buffer, response, ec), ec)) {
        return {};
    }
    return response.body();
}

IdleTcpConnection::IdleTcpConnection(unsigned short port, const std::string& source) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // local is zeroed, so its port is 0 and the kernel picks one. inet_pton returns 1 only for a
    // valid dotted address.
    if (fd_ < 0 || ::inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        throw std::runtime_error("cannot bind to " + source);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to the service");
    }
}

IdleTcpConnection::~IdleTcpConnection() {
    ::close(fd_);
}

bool IdleTcpConnection::write(std::string_view bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process. A partial send counts as failure.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

bool IdleTcpConnection::closedWithin(std::chrono::milliseconds limit) {
    pollfd waiting{fd_, POLLIN, 0};
    // Both a timeout and a poll error count as not closed.
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) {
        return false;
    }
    char byte = 0;
    // A return of 0 (orderly close) or -1 (reset) counts as closed. If the service sent data
    // instead, one byte of it is consumed and the result is false.
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace karvel::service::server::testing
