/*
 * Gives OpenSSL a custom BIO method whose read and write callbacks call recv and send on a
 * non-blocking socket directly. makeSocketBio attaches a heap SocketState holding the descriptor
 * and a copy of the bytes already taken from it. Reads hand those bytes back first and only then
 * go to the socket. The method object is built once and shared by every such BIO; destroy frees
 * the state but leaves the descriptor open.
 */
#include "SocketBio.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace karvel::service::server {
namespace {

struct SocketState {
    int socket;
    std::vector<std::uint8_t> alreadyRead;
    // Count of alreadyRead bytes handed out so far; while it is below the vector's size, reads
    // never touch the socket.
    std::size_t given = 0;  // of alreadyRead
};

SocketState& stateOf(BIO* bio) {
    return *static_cast<SocketState*>(BIO_get_data(bio));
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int readSocket(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    SocketState& state = stateOf(bio);
    // Example: with 10 saved bytes and 4-byte reads, the calls return 4, 4, then 2, and only the
    // fourth goes to recv.
    if (state.given < state.alreadyRead.size()) {
        const std::size_t count =
            std::min(state.alreadyRead.size() - state.given, static_cast<std::size_t>(size));
        std::memcpy(data, state.alreadyRead.data() + state.given, count);
        state.given += count;
        return static_cast<int>(count);
    }
    const ssize_t received = ::recv(state.socket, data, static_cast<std::size_t>(size), 0);
    // A would-block result sets the retry flag, so OpenSSL asks to read again instead of failing;
    // recv's 0 at the peer's close is passed on as it is.
    if (received < 0 && wouldBlock(errno)) {
        BIO_set_retry_read(bio);
    }
    return static_cast<int>(received);
}

int writeSocket(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t sent =
        ::send(stateOf(bio).socket, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (sent < 0 && wouldBlock(errno)) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(sent);
}

long control(BIO*, int command, long, void*) {
    // OpenSSL flushes after each flight; what send took is already on its way.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int destroy(BIO* bio) {
    delete static_cast<SocketState*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

BIO_METHOD* socketMethod() {
    // Built on first use; if this throws, the static stays uninitialised and the next call tries
    // again.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "karvel socket");
        if (made == nullptr || BIO_meth_set_read(made, readSocket) != 1 ||
            BIO_meth_set_write(made, writeSocket) != 1 || BIO_meth_set_ctrl(made, control) != 1 ||
            BIO_meth_set_destroy(made, destroy) != 1) {
            throw std::runtime_error("cannot make the socket BIO method");
        }
        return made;
    }();
    return method;
}

}  // namespace

BIO* makeSocketBio(int socket, std::span<const std::uint8_t> alreadyRead) {
    auto state = std::make_unique<SocketState>(
        SocketState{socket, {alreadyRead.begin(), alreadyRead.end()}});
    BIO* bio = BIO_new(socketMethod());
    if (bio == nullptr) {
        throw std::bad_alloc();
    }
    // From here the BIO owns the state, and destroy deletes it.
    BIO_set_data(bio, state.release());
    BIO_set_init(bio, 1);
    return bio;
}

}  // namespace karvel::service::server
