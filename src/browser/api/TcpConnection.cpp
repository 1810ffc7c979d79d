/*
 * Opens a TCP connection by trying resolved addresses one after another on non-blocking sockets,
 * then moves bytes over it. Every blocking point goes through waitReady, which polls the socket
 * only for as long as the given Deadline has left. send and receive retry on EAGAIN and EINTR. The
 * constructor keeps the first socket whose connect completes without error and closes each one
 * that fails, while sendSome lets a layer above write only what the socket accepts at once.
 */
#include "browser/api/TcpConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "browser/api/TransportError.h"

namespace karvel::browser::api {

namespace {

// A started connect on a fresh non-blocking socket, or -1 when it failed at once.
int startConnect(const Address& address) {
    // SOCK_NONBLOCK makes connect return at once with EINPROGRESS, so the wait for it can be
    // bounded by the deadline instead of the system's own connect timeout.
    const int fd =
        ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0 ||
        errno == EINPROGRESS) {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

TcpConnection::TcpConnection(const std::vector<Address>& addresses, const std::string& place,
                             const Deadline& deadline) {
    bool timedOut = false;
    for (std::size_t tried = 0; tried < addresses.size(); ++tried) {
        // An address refused at once leaves its share to the ones after it.
        const Deadline attempt = deadline.share(addresses.size() - tried);
        socket_ = startConnect(addresses[tried]);
        if (socket_ < 0) {
            continue;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // A non-blocking connect has finished when the socket turns writable; SO_ERROR then tells
        // whether it succeeded or was refused.
        if (!waitReady(POLLOUT, attempt)) {
            // timedOut stays set even when later addresses are refused at once, so the final error
            // gives the deadline's text rather than a refusal.
            timedOut = true;
        } else if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                   error == 0) {
            // The TLS handshake writes several small records in a row; without this, Nagle's
            // algorithm holds them back for the server's delayed acknowledgement.
            const int on = 1;
            ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return;
        }
        ::close(socket_);
        socket_ = -1;
    }
    if (timedOut) {
        deadline.fail();
    }
    throw TransportError("Failed to connect on " + place);
}

TcpConnection::~TcpConnection() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

bool TcpConnection::waitReady(short events, const Deadline& deadline) const {
    pollfd entry{socket_, events, 0};
    for (;;) {
        // A poll that times out or is interrupted loops back here, so the next poll gets only the
        // time still left; once that reaches 0 the wait reports failure instead of polling again.
        const int remaining = deadline.remainingMilliseconds();
        if (remaining == 0) {
            return false;
        }
        const int ready = ::poll(&entry, 1, remaining);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            throw TransportError("Connection failed");
        }
    }
}

void TcpConnection::waitFor(short events, const Deadline& deadline) const {
    if (!waitReady(events, deadline)) {
        deadline.fail();
    }
}

std::size_t TcpConnection::sendSome(std::string_view bytes, const Deadline& deadline) {
    for (;;) {
        deadline.check();
        // MSG_NOSIGNAL: a server that has closed must fail the request, not kill the process
        // with SIGPIPE.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<std::size_t>(sent);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitFor(POLLOUT, deadline);
        } else if (errno != EINTR) {
            throw TransportError("Connection lost while sending the request");
        }
    }
}

void TcpConnection::send(std::string_view bytes, const Deadline& deadline) {
    while (!bytes.empty()) {
        // sendSome returns how many bytes the socket took, and exactly that many are dropped: with
        // 10 bytes and 6 accepted, the next pass sends the last 4.
        bytes.remove_prefix(sendSome(bytes, deadline));
    }
}

std::size_t TcpConnection::receive(char* buffer, std::size_t capacity, const Deadline& deadline) {
    for (;;) {
        deadline.check();
        // recv returns 0 when the peer has closed its side, and that 0 is passed up for the caller
        // to judge.
        const ssize_t count = ::recv(socket_, buffer, capacity, 0);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitFor(POLLIN, deadline);
        } else if (errno != EINTR) {
            throw TransportError("Connection lost while receiving the reply");
        }
    }
}

}  // namespace karvel::browser::api
