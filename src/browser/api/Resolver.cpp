#include "browser/api/Resolver.h"

#include <ares.h>
#include <netinet/in.h>
#include <poll.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "browser/api/HostAddress.h"
#include "browser/api/TransportError.h"

namespace karvel::browser::api {

namespace {

// What the lookup's callback hands back.
struct Lookup {
    bool done = false;
    std::vector<Address> addresses;
};

// A socket address as connect() takes it; none when it is larger than any this platform has.
std::optional<Address> addressFrom(const void* socketAddress, std::size_t length) {
    Address address;
    if (length > sizeof address.storage) {
        return std::nullopt;
    }
    std::memcpy(&address.storage, socketAddress, length);
    address.length = static_cast<socklen_t>(length);
    return address;
}

void collect(void* target, int status, int, ares_addrinfo* result) {
    auto& lookup = *static_cast<Lookup*>(target);
    lookup.done = true;
    if (status == ARES_SUCCESS && result != nullptr) {
        for (const ares_addrinfo_node* node = result->nodes; node != nullptr;
             node = node->ai_next) {
            if (const std::optional<Address> address =
                    addressFrom(node->ai_addr, node->ai_addrlen)) {
                lookup.addresses.push_back(*address);
            }
        }
    }
    ares_freeaddrinfo(result);
}

// A c-ares channel, destroyed however the lookup ends; destroying it ends a lookup still
// under way through its callback.
struct Channel {
    Channel() = default;
    ~Channel() {
        if (channel != nullptr) {
            ares_destroy(channel);
        }
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    ares_channel channel = nullptr;
};

bool openChannel(Channel& channel, const std::string& nameServers) {
    // Once per process; a no-op on this platform but part of the library's contract.
    static const int initialized = ares_library_init(ARES_LIB_INIT_ALL);
    if (initialized != ARES_SUCCESS) {
        return false;
    }
    ares_options options{};
    if (ares_init_options(&channel.channel, &options, 0) != ARES_SUCCESS) {
        return false;
    }
    return nameServers.empty() ||
           ares_set_servers_ports_csv(channel.channel, nameServers.c_str()) == ARES_SUCCESS;
}

// Waits for the channel's sockets or its next retry, at most until the deadline, and lets
// c-ares handle what happened. False once the deadline has passed.
bool step(ares_channel channel, const Deadline& deadline) {
    const int remaining = deadline.remainingMilliseconds();
    if (remaining == 0) {
        return false;
    }
    std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
    const int mask = ares_getsock(channel, sockets.data(), ARES_GETSOCK_MAXNUM);
    std::array<pollfd, ARES_GETSOCK_MAXNUM> entries{};
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        events |= ARES_GETSOCK_READABLE(mask, i) ? POLLIN : 0;
        events |= ARES_GETSOCK_WRITABLE(mask, i) ? POLLOUT : 0;
        if (events != 0) {
            entries[count++] = pollfd{sockets[i], events, 0};
        }
    }
    timeval most{remaining / 1000, static_cast<suseconds_t>(remaining % 1000) * 1000};
    timeval next{};
    const timeval* wait = ares_timeout(channel, &most, &next);
    const int waitMilliseconds =
        static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
    const int ready = ::poll(entries.data(), count, waitMilliseconds);
    if (ready <= 0) {
        // Nothing came: c-ares retries or gives up on queries whose time is up.
        ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        return true;
    }
    for (nfds_t i = 0; i < count; ++i) {
        const short events = entries[i].revents;
        ares_process_fd(
            channel, (events & (POLLIN | POLLERR | POLLHUP)) != 0 ? entries[i].fd : ARES_SOCKET_BAD,
            (events & POLLOUT) != 0 ? entries[i].fd : ARES_SOCKET_BAD);
    }
    return true;
}

// An address written out (127.0.0.1, ::1) is its own answer. c-ares would still ask the name
// servers about it, so such a URL would fail whenever they are slow or out of reach.
std::optional<Address> literalAddress(const std::string& host, std::uint16_t port) {
    const std::optional<std::vector<unsigned char>> bytes = addressOf(host);
    if (!bytes) {
        return std::nullopt;
    }
    if (bytes->size() == sizeof(in_addr)) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(&v4.sin_addr, bytes->data(), bytes->size());
        return addressFrom(&v4, sizeof v4);
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::memcpy(&v6.sin6_addr, bytes->data(), bytes->size());
    return addressFrom(&v6, sizeof v6);
}

}  // namespace

std::vector<Address> resolve(const std::string& host, std::uint16_t port,
                             const std::string& nameServers, const Deadline& deadline) {
    if (const std::optional<Address> literal = literalAddress(host, port)) {
        return {*literal};
    }
    const TransportError unknown("Unknown host:" + host);
    // Made before the channel, so that it outlives the callback that ending the channel runs.
    Lookup lookup;
    Channel channel;
    if (!openChannel(channel, nameServers)) {
        throw unknown;
    }
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = ARES_AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    ares_getaddrinfo(channel.channel, host.c_str(), service.c_str(), &hints, collect, &lookup);
    while (!lookup.done) {
        if (!step(channel.channel, deadline)) {
            throw unknown;
        }
    }
    if (lookup.addresses.empty()) {
        throw unknown;
    }
    return lookup.addresses;
}

}  // namespace karvel::browser::api
