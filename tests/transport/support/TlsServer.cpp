/*
 * Runs a scripted mbed TLS server for tests on a background thread. The constructor opens the
 * listener and starts `serve`, which accepts up to `connections_` clients one after another and
 * hands each to `serveOne` with fresh per-connection contexts and a `Sessions` object shared
 * across connections. `serveOne` copies the certificate and key paths under the mutex and sets up
 * session id or ticket callbacks that record in a `TlsHandshake` whether the client offered a
 * session and whether it was resumed. It then answers as `behaviour_` says. Each result is
 * appended to `handshakes_` under the mutex, and the readers join the thread before returning
 * them. `restart` only swaps the paths and raises a flag, and `serve` acts on it before the next
 * connection.
 */
#include "support/TlsServer.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_cache.h>
#include <mbedtls/ssl_ticket.h>
#include <mbedtls/x509_crt.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "support/ScriptedServer.h"

namespace karvel::browser::api::testing {

namespace {

// How long each `acceptNext` call waits for a client before giving up, which ends `serve`.
constexpr std::chrono::seconds kServeLimit{20};
// Upper bound on how long `AlertFlood` keeps sending alerts to one client.
constexpr std::chrono::seconds kFloodLimit{5};

// The mbed TLS contexts of one connection, freed together.
struct ConnectionContexts {
    // Every context is initialised up front so the destructor can free all of them even when setup
    // stops early.
    ConnectionContexts() {
        mbedtls_x509_crt_init(&certificate);
        mbedtls_pk_init(&key);
        mbedtls_ssl_config_init(&config);
        mbedtls_ssl_init(&ssl);
        mbedtls_net_init(&client);
    }
    // Frees in reverse order of setup. Freeing `client` also closes the accepted socket that
    // `serveOne` stored in it.
    ~ConnectionContexts() {
        mbedtls_net_free(&client);
        mbedtls_ssl_free(&ssl);
        mbedtls_ssl_config_free(&config);
        mbedtls_pk_free(&key);
        mbedtls_x509_crt_free(&certificate);
    }
    ConnectionContexts(const ConnectionContexts&) = delete;
    ConnectionContexts& operator=(const ConnectionContexts&) = delete;

    mbedtls_x509_crt certificate;
    mbedtls_pk_context key;
    mbedtls_ssl_config config;
    mbedtls_ssl_context ssl;
    mbedtls_net_context client;
};

// SNI callback that copies the name into the string given as `target`. Returning 0 lets the
// handshake continue with the configured certificate whatever name is sent.
int recordServerName(void* target, mbedtls_ssl_context*, const unsigned char* name,
                     std::size_t length) {
    static_cast<std::string*>(target)->assign(reinterpret_cast<const char*>(name), length);
    return 0;
}

// mbedtls_net_send without SIGPIPE: a client that gives up mid-handshake must not end the test.
int sendWithoutSignal(void* context, const unsigned char* bytes, std::size_t length) {
    const int fd = static_cast<mbedtls_net_context*>(context)->fd;
    // Any negative result, not only EPIPE, is reported as a send failure.
    const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
    return sent < 0 ? MBEDTLS_ERR_NET_SEND_FAILED : static_cast<int>(sent);
}

// `mbedtls_ssl_write` may take only part of the bytes, so this loops. On an error or zero it stops
// without reporting, and the client simply gets a short reply.
void writeAll(mbedtls_ssl_context& ssl, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int written = mbedtls_ssl_write(
            &ssl, reinterpret_cast<const unsigned char*>(bytes.data()) + at, bytes.size() - at);
        if (written <= 0) {
            return;
        }
        at += static_cast<std::size_t>(written);
    }
}

// The request: everything up to the end of its headers (the tests send no body over TLS).
std::string readRequest(mbedtls_ssl_context& ssl) {
    std::string request;
    unsigned char buffer[4096];
    // A close, an error or the read timeout ends the loop with whatever arrived, possibly nothing.
    // Bytes after the blank line that came in the same read are kept.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int count = mbedtls_ssl_read(&ssl, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        request.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
    }
    return request;
}

}  // namespace

// What the server keeps from one connection to the next: its random generator, the sessions
// it keeps by id and the key of its tickets. A restart makes them afresh.
struct TlsServer::Sessions {
    Sessions() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&random);
        mbedtls_ssl_cache_init(&cache);
        mbedtls_ssl_ticket_init(&tickets);
        // A failure here fails every handshake, which the tests see.
        if (mbedtls_ctr_drbg_seed(&random, mbedtls_entropy_func, &entropy, nullptr, 0) == 0) {
            // Tickets are sealed with AES-256-GCM under a key drawn from `random`, with a lifetime
            // of 3600 seconds. If seeding fails, the ticket context is left unset.
            mbedtls_ssl_ticket_setup(&tickets, mbedtls_ctr_drbg_random, &random,
                                     MBEDTLS_CIPHER_AES_256_GCM, 3600);
        }
    }
    ~Sessions() {
        mbedtls_ssl_ticket_free(&tickets);
        mbedtls_ssl_cache_free(&cache);
        mbedtls_ctr_drbg_free(&random);
        mbedtls_entropy_free(&entropy);
    }
    Sessions(const Sessions&) = delete;
    Sessions& operator=(const Sessions&) = delete;

    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context random;
    mbedtls_ssl_cache_context cache;
    mbedtls_ssl_ticket_context tickets;
};

namespace {

// What the session callbacks of one connection work on: they note what the client offered.
struct SessionWatch {
    // Points into the `Sessions` object current for this connection, so a restart also discards
    // the cached sessions and ticket key.
    mbedtls_ssl_cache_context* cache;
    mbedtls_ssl_ticket_context* tickets;
    TlsResumption resumption;
    // The record of the connection being served, which the callbacks fill in during the handshake.
    TlsHandshake* seen;
};

// Called whenever the client offers a session id (with a ticket, mbed TLS sends a random one).
int findById(void* context, mbedtls_ssl_session* session) {
    auto& watch = *static_cast<SessionWatch*>(context);
    watch.seen->offered = true;
    if (watch.resumption != TlsResumption::ById) {
        return -1;
    }
    const int result = mbedtls_ssl_cache_get(watch.cache, session);
    watch.seen->resumed = result == 0;
    return result;
}

// Stores the new session only in `ById` mode. Returning 0 otherwise lets the handshake go on
// without keeping anything.
int keepById(void* context, const mbedtls_ssl_session* session) {
    auto& watch = *static_cast<SessionWatch*>(context);
    return watch.resumption == TlsResumption::ById ? mbedtls_ssl_cache_set(watch.cache, session)
                                                   : 0;
}

// Seals the session with the current ticket key. After a restart, the new key cannot open tickets
// issued before it.
int writeTicket(void* context, const mbedtls_ssl_session* session, unsigned char* start,
                const unsigned char* end, std::size_t* length, std::uint32_t* lifetime) {
    auto& watch = *static_cast<SessionWatch*>(context);
    return mbedtls_ssl_ticket_write(watch.tickets, session, start, end, length, lifetime);
}

// Called only for a ticket the client sent.
int parseTicket(void* context, mbedtls_ssl_session* session, unsigned char* ticket,
                std::size_t length) {
    // `resumed` is set only when the ticket opens and is still valid under the current key.
    auto& watch = *static_cast<SessionWatch*>(context);
    watch.seen->offered = true;
    const int result = mbedtls_ssl_ticket_parse(watch.tickets, session, ticket, length);
    watch.seen->resumed = result == 0;
    return result;
}

// The next connection, or -1 once the server stops or has waited too long.
int acceptNext(int listener, const std::atomic<bool>& stopping) {
    // Polls in 50 ms slices so a stop request is noticed quickly. The deadline is checked only
    // after a slice passes with no client.
    pollfd entry{listener, POLLIN, 0};
    const auto giveUp = std::chrono::steady_clock::now() + kServeLimit;
    while (!stopping && ::poll(&entry, 1, 50) <= 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return -1;
        }
    }
    return stopping ? -1 : ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

TlsServer::TlsServer(const std::string& certificateFile, const std::string& keyFile,
                     std::string reply, TlsBehaviour behaviour, TlsResumption resumption,
                     int connections)
    : reply_(std::move(reply)),
      behaviour_(behaviour),
      resumption_(resumption),
      connections_(connections),
      certificateFile_(certificateFile),
      keyFile_(keyFile) {
    // Opened before the thread starts, so `serve` always has a listener to accept on.
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
    // Set before joining so `acceptNext` and the alert flood return. A handshake already in
    // progress can still wait out its read timeout.
    stopping_ = true;
    join();
    ::close(listener_);
}

void TlsServer::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TlsServer::restart(const std::string& certificateFile, const std::string& keyFile) {
    const std::lock_guard lock(mutex_);
    certificateFile_ = certificateFile;
    keyFile_ = keyFile;
    // Takes effect when `serve` accepts its next client. A connection already being served keeps
    // the old files.
    restarting_ = true;
}

std::vector<TlsHandshake> TlsServer::handshakes() {
    // Blocks until `serve` has returned, after which no other thread writes `handshakes_`.
    join();
    return handshakes_;
}

std::string TlsServer::serverName() {
    const std::vector<TlsHandshake> seen = handshakes();
    // Empty when no client connected before the server gave up.
    return seen.empty() ? "" : seen.front().serverName;
}

std::string TlsServer::request() {
    const std::vector<TlsHandshake> seen = handshakes();
    return seen.empty() ? "" : seen.front().request;
}

void TlsServer::serve() {
    // Held on the heap so a restart can replace it between connections.
    auto sessions = std::make_unique<Sessions>();
    for (int served = 0; served < connections_; ++served) {
        const int client = acceptNext(listener_, stopping_);
        if (client < 0) {
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            // Checked after the accept, so a restart made while the server waits applies to the
            // very next client.
            if (restarting_) {
                sessions = std::make_unique<Sessions>();
                restarting_ = false;
            }
        }
        TlsHandshake seen;
        // `seen` is pushed even if the handshake failed, so there is one entry per accepted
        // connection, with empty fields on failure.
        serveOne(client, *sessions, seen);
        const std::lock_guard lock(mutex_);
        handshakes_.push_back(std::move(seen));
    }
}

void TlsServer::serveOne(int client, Sessions& sessions, TlsHandshake& seen) {
    ConnectionContexts tls;
    // The descriptor now belongs to `tls` and is closed when this function returns.
    tls.client.fd = client;
    std::string certificateFile;
    std::string keyFile;
    {
        const std::lock_guard lock(mutex_);
        certificateFile = certificateFile_;
        keyFile = keyFile_;
    }
    // On any failure here the client is closed without a TLS answer, and its record keeps only its
    // defaults.
    if (mbedtls_x509_crt_parse_file(&tls.certificate, certificateFile.c_str()) != 0 ||
        mbedtls_pk_parse_keyfile(&tls.key, keyFile.c_str(), nullptr) != 0 ||
        mbedtls_ssl_config_defaults(&tls.config, MBEDTLS_SSL_IS_SERVER,
                                    MBEDTLS_SSL_TRANSPORT_STREAM,
                                    MBEDTLS_SSL_PRESET_DEFAULT) != 0) {
        return;
    }
    // `watch` lives on this stack frame. The callbacks use it only while the handshake below runs.
    SessionWatch watch{&sessions.cache, &sessions.tickets, resumption_, &seen};
    // Installed in every mode, so an offered id is noted even when resumption is refused.
    mbedtls_ssl_conf_session_cache(&tls.config, &watch, findById, keepById);
    if (resumption_ == TlsResumption::ByTicket) {
        mbedtls_ssl_conf_session_tickets_cb(&tls.config, writeTicket, parseTicket, &watch);
    }
    mbedtls_ssl_conf_rng(&tls.config, mbedtls_ctr_drbg_random, &sessions.random);
    mbedtls_ssl_conf_own_cert(&tls.config, &tls.certificate, &tls.key);
    mbedtls_ssl_conf_sni(&tls.config, recordServerName, &seen.serverName);
    // A client that stalls must not hold the test: reads give up after a while.
    mbedtls_ssl_conf_read_timeout(&tls.config, 5000);
    if (behaviour_ == TlsBehaviour::OnlyTls11) {
        // Version 3.2 on the wire is TLS 1.1, so anything newer is refused.
        mbedtls_ssl_conf_max_version(&tls.config, MBEDTLS_SSL_MAJOR_VERSION_3,
                                     MBEDTLS_SSL_MINOR_VERSION_2);
    }
    if (mbedtls_ssl_setup(&tls.ssl, &tls.config) != 0) {
        return;
    }
    mbedtls_ssl_set_bio(&tls.ssl, &tls.client, sendWithoutSignal, nullptr,
                        mbedtls_net_recv_timeout);
    if (mbedtls_ssl_handshake(&tls.ssl) != 0) {
        return;
    }
    seen.request = readRequest(tls.ssl);
    if (behaviour_ == TlsBehaviour::AlertMidReply) {
        // The reply is cut at half its size, so an 11-byte reply sends its first 5 bytes before
        // the fatal alert.
        writeAll(tls.ssl, reply_.substr(0, reply_.size() / 2));
        mbedtls_ssl_send_alert_message(&tls.ssl, MBEDTLS_SSL_ALERT_LEVEL_FATAL,
                                       MBEDTLS_SSL_ALERT_MSG_INTERNAL_ERROR);
        return;
    }
    if (behaviour_ == TlsBehaviour::AlertFlood) {
        // mbed TLS drops warning alerts and reads on, so a reader that waits only when no
        // bytes are ready never stops.
        const auto stopAt = std::chrono::steady_clock::now() + kFloodLimit;
        // Stops on a stop request, at the deadline, or when a send fails because the client has
        // gone.
        while (!stopping_ && std::chrono::steady_clock::now() < stopAt &&
               mbedtls_ssl_send_alert_message(&tls.ssl, MBEDTLS_SSL_ALERT_LEVEL_WARNING,
                                              MBEDTLS_SSL_ALERT_MSG_USER_CANCELED) == 0) {
        }
        return;
    }
    writeAll(tls.ssl, reply_);
    // Marks a clean end of the reply, unlike the two alert behaviours above.
    mbedtls_ssl_close_notify(&tls.ssl);
}

}  // namespace karvel::browser::api::testing
