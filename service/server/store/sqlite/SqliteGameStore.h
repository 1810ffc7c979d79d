#pragma once

#include <mutex>
#include <string>

#include "ConnectionPool.h"
#include "GameStore.h"

namespace karvel::service::server {

// The games in one SQLite file: WAL journal and synchronous FULL, so that a change is durable
// once its call returns. One process at a time: a second one is refused while the first holds
// the file. Its threads share a small pool of connections.
class SqliteGameStore : public GameStore {
public:
    // Opens or creates the file; throws SqliteError if it cannot be used durably or another
    // store holds it.
    SqliteGameStore(const std::string& path, std::size_t connections, Clock clock);
    ~SqliteGameStore() override;

    bool insert(const GameRecord& game) override;
    std::optional<GameRecord> find(const std::string& id) override;
    std::optional<std::string> findIdByCode(const std::string& code) override;
    Outcome modify(const std::string& id, const GameChange& change, GameRecord& after) override;
    void recordHeard(const std::string& id, Piece team, std::int64_t at) override;

    int purgeBatch(GamePhase state, std::int64_t cutoff, int limit) override;
    bool purgeAlone(const std::function<void()>& purge) override;
    void reclaimSpace() override;
    GameCounts countByState() override;

private:
    struct Connection;
    // An exclusive flock(2) on the file for the store's life. Released only after every
    // connection has closed: closing any descriptor of the file drops SQLite's own locks.
    class OwnerLock {
    public:
        explicit OwnerLock(const std::string& path);
        ~OwnerLock();
        OwnerLock(const OwnerLock&) = delete;
        OwnerLock& operator=(const OwnerLock&) = delete;

    private:
        int descriptor_;
    };

    OwnerLock owner_;  // first: taken before the file is used, let go after the connections
    Clock clock_;
    // SQLite lets one writer in at a time; queueing here spares writers its sleep-and-retry.
    std::mutex writeMutex_;
    ConnectionPool<Connection> pool_;
};

}  // namespace karvel::service::server
