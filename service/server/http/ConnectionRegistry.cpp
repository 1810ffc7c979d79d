/*
 * Tracks open connections for admission: a global count, a count per client address, and a list of
 * enrolled connections that can be shed. admit() takes a place, claimAddress() later counts a
 * balancer's connection under its client, enroll() lists it, and leave() gives the place back.
 * count_ is atomic and changed outside mutex_, while perAddress_ and connections_ are touched only
 * under mutex_. At the global bound, admit() sheds the connection that has waited longest, using
 * each connection's atomic stage so that one with a request in hand is never chosen.
 */
#include "ConnectionRegistry.h"

#include <algorithm>

namespace karvel::service::server {

// compare_exchange_weak reloads `stage` when it fails, including spuriously, so the loop checks
// the stage again; only the caller whose exchange wins calls stopIfIdle().
bool TrackedConnection::shed() {
    for (ConnectionStage stage = stage_.load();;) {
        if (stage != ConnectionStage::handshake && stage != ConnectionStage::waiting) {
            return false;
        }
        if (stage_.compare_exchange_weak(stage, ConnectionStage::shed)) {
            stopIfIdle();
            return true;
        }
    }
}

// Races with shed() on another thread: once a connection is marked shed, no later stage can
// replace that mark, so it never turns busy after being chosen.
bool TrackedConnection::enter(ConnectionStage next) {
    for (ConnectionStage stage = stage_.load();;) {
        if (stage == ConnectionStage::shed) {
            return false;
        }
        if (stage_.compare_exchange_weak(stage, next)) {
            return true;
        }
    }
}

ConnectionRegistry::ConnectionRegistry(std::size_t maxConnections, std::size_t maxPerAddress)
    : maxConnections_(maxConnections), maxPerAddress_(maxPerAddress) {}

bool ConnectionRegistry::admit(const std::string& address) {
    if (!address.empty() && !claimAddress(address)) {
        return false;
    }
    // fetch_add returns the count before this connection: with maxConnections_ 512 and 512 open,
    // it returns 512, which is over the bound. A successful shed does not lower count_; the shed
    // connection's own leave() does that later, so the count can stay one above the bound until
    // then.
    if (count_.fetch_add(1) >= maxConnections_ && !shedOne()) {
        --count_;
        const std::lock_guard lock(mutex_);
        releaseAddress(address);
        return false;
    }
    return true;
}

bool ConnectionRegistry::claimAddress(const std::string& address) {
    const std::lock_guard lock(mutex_);
    std::size_t& fromAddress = perAddress_[address];
    if (fromAddress >= maxPerAddress_) {
        return false;
    }
    ++fromAddress;
    return true;
}

void ConnectionRegistry::enroll(const std::shared_ptr<TrackedConnection>& connection) {
    const std::lock_guard lock(mutex_);
    // Holds a weak_ptr keyed by the raw pointer, so the registry never keeps a connection alive;
    // leave() removes the entry by that same pointer.
    connections_.emplace(connection.get(), connection);
}

void ConnectionRegistry::leave(const TrackedConnection* connection, const std::string& address) {
    {
        const std::lock_guard lock(mutex_);
        // A null or never-enrolled pointer matches no entry and erases nothing.
        connections_.erase(connection);
        releaseAddress(address);
    }
    --count_;
}

std::vector<std::shared_ptr<TrackedConnection>> ConnectionRegistry::open() const {
    std::vector<std::shared_ptr<TrackedConnection>> alive;
    const std::lock_guard lock(mutex_);
    alive.reserve(connections_.size());
    // Entries whose connection is already destroyed are skipped but kept until their leave().
    for (const auto& [key, connection] : connections_) {
        if (auto held = connection.lock()) {
            alive.push_back(std::move(held));
        }
    }
    return alive;
}

// False when every connection has a request in hand.
bool ConnectionRegistry::shedOne() {
    // Works on shared_ptr copies taken under the lock, so shed() and stopIfIdle() run without
    // mutex_ held; sorting by since() ascending tries the longest wait first.
    std::vector<std::shared_ptr<TrackedConnection>> candidates = open();
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a->since() < b->since(); });
    for (const auto& connection : candidates) {
        if (connection->shed()) {
            return true;
        }
    }
    return false;
}

void ConnectionRegistry::releaseAddress(const std::string& address) {
    const auto found = perAddress_.find(address);
    // Erasing at zero keeps only addresses with open connections in the map.
    if (found != perAddress_.end() && --found->second == 0) {
        perAddress_.erase(found);
    }
}

}  // namespace karvel::service::server
