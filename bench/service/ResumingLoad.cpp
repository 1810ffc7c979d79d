// A load of the client's pattern: every request on a new TLS connection, from N threads, each
// thread offering the session its last connection got (or none: a full handshake every time).
// Prints requests/s, the share of connections that resumed, and failures.
// Each thread connects from its own random loopback address (127.1.0.0 and up): one address
// would run out of ports within seconds, as every closed connection holds its own for a minute.
// Usage: karvel-bench-resuming-load PORT PATH THREADS SECONDS full|resumed 1.2|1.3
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Totals {
    std::atomic<long> requests{0};
    std::atomic<long> resumed{0};
    std::atomic<long> failures{0};
};

in_addr randomLoopbackSource() {
    std::random_device random;
    return in_addr{htonl((127U << 24) | (1U << 16) | (random() & 0xffffU))};
}

int connectTo(unsigned short port, in_addr source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // The port is picked at connect, so the same one may serve other servers.
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr = source;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One request on a new connection; `session` is offered and replaced by the newest one.
bool oneRequest(SSL_CTX* tls, unsigned short port, in_addr source, const std::string& request,
                SSL_SESSION*& session, bool& resumed) {
    const int fd = connectTo(port, source);
    if (fd < 0) {
        return false;
    }
    SSL* connection = SSL_new(tls);
    SSL_set_fd(connection, fd);
    SSL_set_tlsext_host_name(connection, "localhost");
    if (session != nullptr) {
        SSL_set_session(connection, session);
    }
    bool ok = SSL_connect(connection) == 1 &&
              SSL_write(connection, request.data(), static_cast<int>(request.size())) > 0;
    std::string reply;
    char chunk[4096];
    int got = 0;
    while (ok && (got = SSL_read(connection, chunk, sizeof chunk)) > 0) {
        reply.append(chunk, static_cast<std::size_t>(got));
    }
    ok = ok && reply.rfind("HTTP/1.1 200 ", 0) == 0;
    resumed = SSL_session_reused(connection) == 1;
    if (ok && session != nullptr) {
        SSL_SESSION_free(session);
        session = nullptr;
    }
    if (ok) {
        session = SSL_get1_session(connection);
        // Freeing a connection that was not shut down would mark its session unfit to resume;
        // the server has closed, so there is nobody to send a close_notify to.
        SSL_set_shutdown(connection, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    }
    SSL_free(connection);
    ::close(fd);
    ERR_clear_error();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s PORT PATH THREADS SECONDS full|resumed 1.2|1.3\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    const std::string request =
        std::string("GET ") + argv[2] + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    const int threads = std::atoi(argv[3]);
    const auto seconds = std::chrono::seconds(std::atoi(argv[4]));
    const bool resume = std::string(argv[5]) == "resumed";
    const int version = std::string(argv[6]) == "1.2" ? TLS1_2_VERSION : TLS1_3_VERSION;

    // Certificates are not verified: the load stands for clients whose cost is measured
    // elsewhere, and the servers compared present the same certificate.
    SSL_CTX* tls = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(tls, version);
    SSL_CTX_set_max_proto_version(tls, version);
    SSL_CTX_set_session_cache_mode(tls, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    // A server may close after its reply without a TLS close_notify; OpenSSL would otherwise
    // count that as an error and mark the session unfit to resume.
    SSL_CTX_set_options(tls, SSL_OP_IGNORE_UNEXPECTED_EOF);

    Totals totals;
    const auto end = std::chrono::steady_clock::now() + seconds;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            SSL_SESSION* session = nullptr;
            const in_addr source = randomLoopbackSource();
            while (std::chrono::steady_clock::now() < end) {
                bool resumed = false;
                if (!oneRequest(tls, port, source, request, session, resumed)) {
                    ++totals.failures;
                    continue;
                }
                ++totals.requests;
                totals.resumed += resumed;
                if (!resume) {
                    SSL_SESSION_free(session);
                    session = nullptr;
                }
            }
            SSL_SESSION_free(session);
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    SSL_CTX_free(tls);
    const double requests = static_cast<double>(totals.requests);
    std::printf("%.0f requests/s, %.1f%% resumed, %ld failures, %ld requests\n",
                requests / static_cast<double>(seconds.count()),
                requests > 0 ? 100.0 * static_cast<double>(totals.resumed) / requests : 0.0,
                totals.failures.load(), totals.requests.load());
    return totals.failures > totals.requests ? 1 : 0;
}
