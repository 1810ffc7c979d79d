#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace karvel::service::server {

// A connection's stage, as seen by the shedding of connections at the global bound.
enum class ConnectionStage {
    handshake,  // TLS handshake not finished
    waiting,    // no complete request yet (or, kept alive, no next one)
    busy,       // a request is being handled or answered
    shed,       // chosen to make room; closes as soon as its loop runs it
};

// What admission needs of a connection: its stage, since when it has waited for a request, and
// a way to close it while it waits.
class TrackedConnection {
public:
    TrackedConnection(std::string address, std::string remote)
        : address_(std::move(address)), remote_(std::move(remote)) {}
    virtual ~TrackedConnection() = default;
    TrackedConnection(const TrackedConnection&) = delete;
    TrackedConnection& operator=(const TrackedConnection&) = delete;

    // Closes the connection if it is only waiting for a request; one being answered finishes.
    virtual void stopIfIdle() = 0;
    // Closes the connection if it has no request in hand; false if it has one.
    bool shed();

    ConnectionStage stage() const { return stage_.load(); }
    std::chrono::steady_clock::time_point since() const { return since_.load(); }
    const std::string& address() const { return address_; }
    const std::string& remote() const { return remote_; }

protected:
    // A balancer's connection is known by its client once the PROXY header is read; the
    // address must have been claimed in the registry first (ConnectionRegistry::claimAddress).
    void becomeFrom(std::string address, std::string remote) {
        address_ = std::move(address);
        remote_ = std::move(remote);
    }
    // A kept-alive connection waits for its next request from now on; a new one has been
    // waiting since it was accepted.
    void waitingAgain() { since_ = std::chrono::steady_clock::now(); }
    // False when the connection was shed meanwhile.
    bool enter(ConnectionStage next);

private:
    // Read and changed on the connection's own loop only.
    std::string address_;
    std::string remote_;
    std::atomic<ConnectionStage> stage_{ConnectionStage::handshake};
    std::atomic<std::chrono::steady_clock::time_point> since_{std::chrono::steady_clock::now()};
};

// The open connections, counted overall and per client address. Over a bound a new connection
// is refused at once rather than queued; at the global bound the connection that has waited
// longest without a complete request makes room for it.
class ConnectionRegistry {
public:
    ConnectionRegistry(std::size_t maxConnections, std::size_t maxPerAddress);

    // Takes a place for a new connection from `address`; false when it must be dropped. Each
    // place taken is given back by exactly one leave(). An empty address counts only towards
    // the global bound: a balancer's connection, whose client is not known yet.
    bool admit(const std::string& address);
    // Counts a connection admitted with an empty address under its client's address from now
    // on; false, counting nothing, when that address is at its bound.
    bool claimAddress(const std::string& address);
    // Lists an admitted connection, so that it can be shed or stopped.
    void enroll(const std::shared_ptr<TrackedConnection>& connection);
    // Gives back the place of a connection from `address`; `connection` may be null when it
    // was never enrolled.
    void leave(const TrackedConnection* connection, const std::string& address);

    std::vector<std::shared_ptr<TrackedConnection>> open() const;
    std::size_t count() const { return count_.load(); }

private:
    bool shedOne();
    void releaseAddress(const std::string& address);  // with mutex_ held

    const std::size_t maxConnections_;
    const std::size_t maxPerAddress_;
    std::atomic<std::size_t> count_{0};
    mutable std::mutex mutex_;
    std::unordered_map<const TrackedConnection*, std::weak_ptr<TrackedConnection>> connections_;
    std::unordered_map<std::string, std::size_t> perAddress_;
};

}  // namespace karvel::service::server
