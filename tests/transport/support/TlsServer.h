#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace karvel::browser::api::testing {

// How the TLS server behaves.
enum class TlsBehaviour {
    Answer,         // reads the request and sends the reply, then close_notify
    AlertMidReply,  // sends the first half of the reply, then a fatal alert
    AlertFlood,     // instead of a reply, sends warning alerts without pause for seconds
    OnlyTls11,      // answers, but speaks no TLS version above 1.1
};

// How the TLS server answers a client that offers an earlier session.
enum class TlsResumption {
    Refused,   // never resumes: each handshake is a full one
    ById,      // keeps sessions by their id and resumes them
    ByTicket,  // keeps nothing, hands the client tickets and resumes those
};

// What the server saw of one connection.
struct TlsHandshake {
    std::string serverName;  // as the client indicated it
    std::string request;     // empty when the handshake failed
    bool offered = false;    // the client offered a session to resume
    bool resumed = false;    // and the server resumed it
};

// An mbed TLS server on 127.0.0.1 for a number of connections, one after the other, with a
// certificate and key from PEM files.
class TlsServer {
public:
    TlsServer(const std::string& certificateFile, const std::string& keyFile, std::string reply,
              TlsBehaviour behaviour = TlsBehaviour::Answer,
              TlsResumption resumption = TlsResumption::Refused, int connections = 1);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::uint16_t port() const { return port_; }

    // From the next connection on, serves this certificate and has forgotten every session,
    // as the server restarted with it would.
    void restart(const std::string& certificateFile, const std::string& keyFile);

    // Once every connection is over (or the server gave up waiting for one).
    std::vector<TlsHandshake> handshakes();
    // Of the first connection: the server name indicated and the request received.
    std::string serverName();
    std::string request();

private:
    struct Sessions;

    void serve();
    void serveOne(int client, Sessions& sessions, TlsHandshake& seen);
    void join();

    std::string reply_;
    TlsBehaviour behaviour_;
    TlsResumption resumption_;
    int connections_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;  // guards the three below, which restart changes under the server
    std::string certificateFile_;
    std::string keyFile_;
    bool restarting_ = false;
    std::vector<TlsHandshake> handshakes_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace karvel::browser::api::testing
