/*
 * Serves scripted DNS replies over UDP for tests. The constructor binds a socket to a free
 * loopback port and, when it is to answer, starts a thread running serve. That thread polls the
 * socket, builds each reply with answer and sends it back to the sender. A query that answer can't
 * parse gets no reply, and a silent instance binds the socket but never reads it. The destructor
 * sets stopping_, waits for the thread and then closes the socket.
 */
#include "support/ScriptedResolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <stdexcept>

namespace karvel::browser::api::testing {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kTypeA = 1;

void putShort(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
}

std::uint16_t shortAt(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// The end of the question that follows the header: its name's labels, type and class.
std::optional<std::size_t> questionEnd(const std::string& query) {
    std::size_t at = kHeaderSize;
    while (at < query.size() && query[at] != 0) {
        // Each label is a length byte followed by that many bytes, so the walk jumps by length
        // plus one: with labels "a" and "b" it goes 12, 14, 16 and stops on the zero byte at 16.
        at += 1 + static_cast<unsigned char>(query[at]);
    }
    // Steps over the zero byte and the two-byte type and class, so 16 becomes 21; a name with no
    // zero byte leaves at past the end, which the check below turns into nullopt.
    at += 1 + 4;
    return at <= query.size() ? std::optional(at) : std::nullopt;
}

// The reply to one query: its id and question, and an A record for each address when it asks
// for A records.
std::optional<std::string> answer(const std::string& query,
                                  const std::vector<std::string>& addresses) {
    const auto end = query.size() > kHeaderSize ? questionEnd(query) : std::nullopt;
    if (!end) {
        return std::nullopt;
    }
    // The type is the first two of the question's last four bytes.
    const bool asksForA = shortAt(query, *end - 4) == kTypeA;
    const auto count = static_cast<std::uint16_t>(asksForA ? addresses.size() : 0);
    std::string reply = query.substr(0, 2);  // the id
    putShort(reply, 0x8180);                 // a response, recursion desired and available
    putShort(reply, 1);                      // one question
    putShort(reply, count);                  // answers
    putShort(reply, 0);
    putShort(reply, 0);
    // Echoes the question unchanged, so its name starts at offset 12, where 0xc00c below points.
    reply += query.substr(kHeaderSize, *end - kHeaderSize);
    for (std::size_t i = 0; i < count; ++i) {
        putShort(reply, 0xc00c);  // the name: a pointer to the question's
        putShort(reply, kTypeA);
        putShort(reply, 1);  // class IN
        putShort(reply, 0);  // time to live, two halves
        putShort(reply, 60);
        putShort(reply, 4);
        in_addr address{};
        ::inet_pton(AF_INET, addresses[i].c_str(), &address);
        reply.append(reinterpret_cast<const char*>(&address), 4);
    }
    return reply;
}

}  // namespace

ScriptedResolver::ScriptedResolver(std::vector<std::string> addresses, bool answers)
    : addresses_(std::move(addresses)) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot bind a UDP socket on loopback");
    }
    // The bound port was 0, so the kernel picked a free one, which getsockname read back.
    port_ = ntohs(address.sin_port);
    if (answers) {
        // The thread keeps this; the class can be neither copied nor moved, so the object stays in
        // place until the destructor joins it.
        thread_ = std::thread([this] { serve(); });
    }
}

ScriptedResolver::~ScriptedResolver() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(socket_);
}

std::string ScriptedResolver::nameServers() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void ScriptedResolver::serve() {
    std::array<char, 1500> buffer{};
    pollfd entry{socket_, POLLIN, 0};
    while (!stopping_) {
        // The 50 ms timeout lets stopping_ be checked even when no query comes.
        if (::poll(&entry, 1, 50) <= 0) {
            continue;
        }
        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        const ssize_t count = ::recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (count <= 0) {
            continue;
        }
        const auto reply =
            answer(std::string(buffer.data(), static_cast<std::size_t>(count)), addresses_);
        if (reply) {
            ::sendto(socket_, reply->data(), reply->size(), 0,
                     reinterpret_cast<const sockaddr*>(&from), fromSize);
        }
    }
}

}  // namespace karvel::browser::api::testing
