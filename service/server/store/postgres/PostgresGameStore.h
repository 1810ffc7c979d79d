#pragma once

#include <string>

#include "ConnectionPool.h"
#include "GameStore.h"

namespace karvel::service::server {

class PgConnection;

// The games in a PostgreSQL database, shared by any number of service processes. A change locks
// its game's row for the length of its transaction; the purge of expired games runs in one
// process at a time, under an advisory lock. Connections are opened as needed, at most
// `connections` at once; one found broken is dropped and opened anew by a later request.
class PostgresGameStore : public GameStore {
public:
    // Connects and creates or migrates the schema; throws StorageFailure if it cannot.
    PostgresGameStore(const std::string& uri, std::size_t connections, Clock clock);
    ~PostgresGameStore() override;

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
    using Pool = ConnectionPool<PgConnection>;
    // Runs `call` on a pooled connection, dropping the connection when it breaks.
    template <class Call>
    auto withConnection(Call&& call);

    Clock clock_;
    Pool pool_;
};

}  // namespace karvel::service::server
