/*
 * Runs scripted TCP peers for tests to connect to. The ScriptedServer constructor starts a thread
 * that waits for one connection and reads the request unless told to answer at once. The thread
 * then sends the reply in the pieces and pauses Delivery sets, and holds the connection until
 * holdOpen passes or the client hangs up. request joins that thread before returning what it read,
 * and the destructor sets stopping_ to cut each wait short. The free functions and SilentListener
 * provide listeners on free ports, a refused port and a listener that never answers.
 */
#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace karvel::browser::api::testing {

namespace {

constexpr std::chrono::seconds kServeLimit{20};

bool waitReadable(int socket, std::chrono::milliseconds timeout) {
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

// Returns npos until the blank line ending the headers has arrived, which keeps readRequest
// reading. After that it returns the header length plus Content-Length: headers ending at index 40
// with "Content-Length: 5" give 44 + 5 = 49. The field name is matched exactly and counted only
// inside the headers.
std::size_t expectedLength(const std::string& request) {
    const auto end = request.find("\r\n\r\n");
    if (end == std::string::npos) {
        return std::string::npos;
    }
    std::size_t length = end + 4;
    const auto field = request.find("Content-Length: ");
    if (field != std::string::npos && field < end) {
        length += std::stoul(request.substr(field + 16));
    }
    return length;
}

sockaddr_in loopback(std::uint16_t port, const std::string& ip = "127.0.0.1") {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    address.sin_port = htons(port);
    return address;
}

// A socket whose connection to ip:port has been started but not waited for.
int connectWithoutWaiting(const std::string& ip, std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port, ip);
    // Non-blocking, so this only starts the handshake (EINPROGRESS), which is all it needs.
    (void)::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return socket;
}

}  // namespace

// Binding port 0 lets the kernel pick; getsockname reads back the port actually bound, which is
// written to port.
int listenOnLoopback(std::uint16_t& port, int backlog, const std::string& ip) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port, ip);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot listen on " + ip + ":" + std::to_string(port));
    }
    port = ntohs(address.sin_port);
    return listener;
}

// port_ is declared before listener_, so it is set first; listenOnLoopback then replaces a 0 with
// the port it took, which the connections below use.
SilentListener::SilentListener(const std::string& ip, std::uint16_t port)
    : port_(port), listener_(listenOnLoopback(port_, 0, ip)) {
    // A queue of length 0 takes one connection; the rest make sure it is full.
    for (int i = 0; i < 3; ++i) {
        waiting_.push_back(connectWithoutWaiting(ip, port_));
    }
}

SilentListener::~SilentListener() {
    for (const int socket : waiting_) {
        ::close(socket);
    }
    ::close(listener_);
}

std::uint16_t closedPort() {
    std::uint16_t port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

std::string readRequest(int socket, std::chrono::milliseconds timeout) {
    std::string request;
    char buffer[4096];
    while (request.size() < expectedLength(request) && waitReadable(socket, timeout)) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(count));
    }
    return request;
}

ScriptedServer::ScriptedServer(std::string reply, Delivery delivery)
    : reply_(std::move(reply)), delivery_(delivery) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listener_);
}

std::string ScriptedServer::request() {
    // Waits for serve to end so request_ is read after its last write; this blocks until the
    // connection is over or serve gives up.
    if (thread_.joinable()) {
        thread_.join();
    }
    return request_;
}

bool ScriptedServer::sendReply(int client) const {
    for (std::size_t at = 0; at < reply_.size() && !stopping_;) {
        // A pieceSize of npos sends the rest at once; with 4 and a 10-byte reply it sends 4, 4 and
        // 2 bytes, pausing after each.
        const std::size_t count = std::min(delivery_.pieceSize, reply_.size() - at);
        // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE.
        if (::send(client, reply_.data() + at, count, MSG_NOSIGNAL) <= 0) {
            return false;
        }
        at += count;
        std::this_thread::sleep_for(delivery_.pause);
    }
    return true;
}

void ScriptedServer::serve() {
    // Waits for the client in short steps, so a test that never connects still ends.
    const auto giveUp = std::chrono::steady_clock::now() + kServeLimit;
    while (!stopping_ && !waitReadable(listener_, std::chrono::milliseconds(50))) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return;
        }
    }
    if (stopping_) {
        return;
    }
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        return;
    }
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (!delivery_.answerAtOnce) {
        request_ = readRequest(client, std::chrono::seconds(5));
    }
    const auto repeatUntil = std::chrono::steady_clock::now() + delivery_.repeatFor;
    // Sends at least once; with repeatFor 0 the loop ends after one pass.
    do {
        if (!sendReply(client)) {
            break;
        }
    } while (!stopping_ && std::chrono::steady_clock::now() < repeatUntil);
    // Holds the connection until the time is up or the client has gone, reading nothing more:
    // a server that reads no request must not drain it here either.
    const auto closeAt = std::chrono::steady_clock::now() + delivery_.holdOpen;
    pollfd hangUp{client, POLLRDHUP, 0};
    while (!stopping_ && std::chrono::steady_clock::now() < closeAt &&
           ::poll(&hangUp, 1, 50) == 0) {
    }
    ::close(client);
}

}  // namespace karvel::browser::api::testing
