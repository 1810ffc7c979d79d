#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace karvel::browser::api::testing {

// How a scripted reply reaches the client.
struct Delivery {
    std::size_t pieceSize = std::string::npos;  // bytes per write; 1 sends a byte at a time
    std::chrono::milliseconds pause{0};         // between writes
    std::chrono::milliseconds holdOpen{0};      // after the reply, before closing
    std::chrono::milliseconds repeatFor{0};     // sends the reply again and again this long
    bool answerAtOnce = false;                  // replies without waiting for a whole request
};

// A plain TCP server on 127.0.0.1 for one connection: it records the request bytes (up to the
// end of the headers and the body "Content-Length" gives) and answers with a scripted reply.
class ScriptedServer {
public:
    explicit ScriptedServer(std::string reply, Delivery delivery = {});
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The bytes of the request, once the connection is over.
    std::string request();

private:
    void serve();
    // False once the client has gone.
    bool sendReply(int client) const;

    std::string reply_;
    Delivery delivery_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::string request_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens, so connecting is refused.
std::uint16_t closedPort();

// Reads one HTTP request from a socket: headers and the body "Content-Length" gives, or
// whatever came before the peer closed or timeout passed.
std::string readRequest(int socket, std::chrono::milliseconds timeout);

// A listening socket on a loopback address and port; port 0 takes a free port, which is
// then stored in port.
int listenOnLoopback(std::uint16_t& port, int backlog = 8, const std::string& ip = "127.0.0.1");

// A listener whose accept queue is full: the kernel drops further connection requests to it
// without an answer, as a host that is down or filtered would. Unprivileged, and on any
// loopback address, so that its port may also be in use on another one.
class SilentListener {
public:
    SilentListener(const std::string& ip, std::uint16_t port);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    int listener_;
    std::vector<int> waiting_;  // the connections that fill the queue
};

}  // namespace karvel::browser::api::testing
