#pragma once

#include <mutex>
#include <string>

#include "ConnectionPool.h"
#include "GameStore.h"

namespace karvel::service::server {

// The games in one SQLite file: WAL journal and synchronous FULL, so that a change is durable
// once its call returns. Meant for one process; its threads share a small pool of connections.
class SqliteGameStore : public GameStore {
public:
    // Opens or creates the file; throws SqliteError if it cannot be used durably.
    SqliteGameStore(const std::string& path, std::size_t connections, Clock clock);
    ~SqliteGameStore() override;

    void insert(const GameRecord& game) override;
    std::optional<GameRecord> find(const std::string& id) override;
    Outcome modify(const std::string& id, const std::function<Outcome(GameRecord&)>& change,
                   GameRecord& after) override;

    int purgeBatch(GameState state, std::int64_t cutoff, int limit) override;
    bool purgeAlone(const std::function<void()>& purge) override;
    void reclaimSpace() override;
    GameCounts countByState() override;

private:
    struct Connection;

    Clock clock_;
    // SQLite lets one writer in at a time; queueing here spares writers its sleep-and-retry.
    std::mutex writeMutex_;
    ConnectionPool<Connection> pool_;
};

}  // namespace karvel::service::server
