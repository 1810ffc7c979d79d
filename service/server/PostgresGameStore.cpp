#include "PostgresGameStore.h"

#include "LogWriter.h"
#include "Postgres.h"

namespace karvel::service::server {
namespace {

// Advisory lock keys of this service: one while the schema changes, one while a purge runs.
constexpr const char* kSchemaLock = "4850287145";
constexpr const char* kPurgeLock = "4850287146";
// The purge holds one connection for the lock and borrows another for each batch.
constexpr std::size_t kFewestConnections = 2;

// Schema versions in order; the version reached is kept in karvel_schema.
const char* const kMigrations[] = {
    // 1: the games, with an index that finds expired games by state and age.
    R"sql(
CREATE TABLE games (
    id text PRIMARY KEY,
    player_one text NOT NULL,
    player_two text NOT NULL,
    ai_team smallint NOT NULL,
    board text NOT NULL,
    state smallint NOT NULL,
    current_player smallint NOT NULL,
    chain_x integer,
    chain_y integer,
    version bigint NOT NULL,
    touched_at bigint NOT NULL
);
CREATE INDEX games_expiry ON games (state, touched_at);
)sql",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

void migrate(PgConnection& db) {
    db.exec("BEGIN");
    db.exec(std::string("SELECT pg_advisory_xact_lock(") + kSchemaLock + ")");
    db.exec("CREATE TABLE IF NOT EXISTS karvel_schema (version integer NOT NULL)");
    const auto version = static_cast<int>(
        db.exec("SELECT coalesce(max(version), 0) FROM karvel_schema").integer(0, 0));
    if (version > kSchemaVersion) {
        throw std::runtime_error("the database has schema version " + std::to_string(version) +
                                 ", newer than this service knows");
    }
    for (int next = version; next < kSchemaVersion; ++next) {
        db.exec(kMigrations[next]);
    }
    db.exec("DELETE FROM karvel_schema");
    db.exec("INSERT INTO karvel_schema (version) VALUES (" + std::to_string(kSchemaVersion) + ")");
    db.exec("COMMIT");
}

const char* const kColumns =
    "id, player_one, player_two, ai_team, board, state, current_player, chain_x, chain_y, version";

std::unique_ptr<PgConnection> openPrepared(const std::string& uri) {
    auto db = std::make_unique<PgConnection>(uri);
    db->prepare("insert",
                "INSERT INTO games (player_one, player_two, ai_team, board, state, current_player, "
                "chain_x, chain_y, version, touched_at, id) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
                // The same game again is a retried insert whose first try was committed.
                "ON CONFLICT (id) DO NOTHING");
    db->prepare("update",
                "UPDATE games SET player_one = $1, player_two = $2, ai_team = $3, board = $4, "
                "state = $5, current_player = $6, chain_x = $7, chain_y = $8, version = $9, "
                "touched_at = $10 WHERE id = $11");
    db->prepare("select", std::string("SELECT ") + kColumns + " FROM games WHERE id = $1");
    db->prepare("lock", std::string("SELECT ") + kColumns + " FROM games WHERE id = $1 FOR UPDATE");
    // Games being changed right now are skipped, not waited for.
    db->prepare("purge",
                "DELETE FROM games WHERE id IN (SELECT id FROM games WHERE state = $1 AND "
                "touched_at < $2 LIMIT $3 FOR UPDATE SKIP LOCKED)");
    db->prepare("count", "SELECT state, count(*) FROM games GROUP BY state");
    return db;
}

GameRecord readRow(const PgResult& row) {
    GameRecord game;
    game.id = row.text(0, 0);
    game.playerOne = row.text(0, 1);
    game.playerTwo = row.text(0, 2);
    game.aiTeam = static_cast<Piece>(row.integer(0, 3));
    game.board = row.text(0, 4);
    game.state = static_cast<GameState>(row.integer(0, 5));
    game.currentPlayer = static_cast<Piece>(row.integer(0, 6));
    if (!row.isNull(0, 7) && !row.isNull(0, 8)) {
        game.chainFrom = Position{static_cast<std::int32_t>(row.integer(0, 7)),
                                  static_cast<std::int32_t>(row.integer(0, 8))};
    }
    game.version = row.integer(0, 9);
    return game;
}

// Every column but the id, then the id, in the order of the insert and update statements.
std::vector<PgParam> recordParams(const GameRecord& game, std::int64_t now) {
    const auto number = [](std::int64_t value) { return PgParam(std::to_string(value)); };
    return {game.playerOne,
            game.playerTwo,
            number(game.aiTeam),
            game.board,
            number(static_cast<std::int64_t>(game.state)),
            number(game.currentPlayer),
            game.chainFrom ? number(game.chainFrom->x) : std::nullopt,
            game.chainFrom ? number(game.chainFrom->y) : std::nullopt,
            number(game.version),
            number(now),
            game.id};
}

std::optional<GameRecord> firstGame(const PgResult& rows) {
    return rows.rows() > 0 ? std::optional<GameRecord>(readRow(rows)) : std::nullopt;
}

}  // namespace

PostgresGameStore::PostgresGameStore(const std::string& uri, std::size_t connections, Clock clock)
    : clock_(std::move(clock)),
      pool_(
          std::max(connections, kFewestConnections), [uri] { return openPrepared(uri); },
          std::chrono::seconds(5)) {
    PgConnection setup(uri);
    migrate(setup);
}

PostgresGameStore::~PostgresGameStore() = default;

// A connection lent again after the server restarted fails at its first use; a call that is
// safe to repeat then runs once more on a new connection. Any other failure leaves the
// connection closed if it is broken or inside a transaction, and reaches the caller.
template <class Call>
auto PostgresGameStore::withConnection(Call&& call) {
    Pool::Lease connection(pool_);
    try {
        try {
            return call(*connection);
        } catch (const StorageFailure&) {
            if (!connection->broken()) {
                throw;
            }
            logLine("PostgreSQL connection lost; connecting again\n");
            connection.reopen();
            return call(*connection);
        }
    } catch (...) {
        if (!connection.held() || connection->broken() || !connection->idle()) {
            connection.discard();
        }
        throw;
    }
}

void PostgresGameStore::insert(const GameRecord& game) {
    withConnection([&](PgConnection& db) { db.run("insert", recordParams(game, clock_())); });
}

std::optional<GameRecord> PostgresGameStore::find(const std::string& id) {
    return withConnection([&](PgConnection& db) { return firstGame(db.run("select", {id})); });
}

Outcome PostgresGameStore::modify(const std::string& id,
                                  const std::function<Outcome(GameRecord&)>& change,
                                  GameRecord& after) {
    // Only BEGIN may be repeated on a new connection; the rest runs once.
    bool begun = false;
    return withConnection([&](PgConnection& db) -> Outcome {
        if (begun) {
            throw storageUnavailable("the PostgreSQL connection broke during a change");
        }
        db.exec("BEGIN");
        begun = true;
        std::optional<GameRecord> game = firstGame(db.run("lock", {id}));
        Outcome refusal = game ? change(*game) : Outcome(Rejection{404, "No game has this id"});
        if (refusal) {
            db.exec("ROLLBACK");
            return refusal;
        }
        db.run("update", recordParams(*game, clock_()));
        db.exec("COMMIT");
        after = std::move(*game);
        return std::nullopt;
    });
}

int PostgresGameStore::purgeBatch(GameState state, std::int64_t cutoff, int limit) {
    return withConnection([&](PgConnection& db) {
        return db
            .run("purge", {std::to_string(static_cast<int>(state)), std::to_string(cutoff),
                           std::to_string(limit)})
            .changed();
    });
}

bool PostgresGameStore::purgeAlone(const std::function<void()>& purge) {
    // The lock belongs to this session: it ends with the connection if that breaks.
    Pool::Lease holder(pool_);
    try {
        if (holder->exec(std::string("SELECT pg_try_advisory_lock(") + kPurgeLock + ")")
                .text(0, 0) != "t") {
            return false;
        }
        purge();
        holder->exec(std::string("SELECT pg_advisory_unlock(") + kPurgeLock + ")");
        return true;
    } catch (...) {
        holder.discard();  // a lock possibly still held goes with the session
        throw;
    }
}

// PostgreSQL's autovacuum takes back the room of deleted rows by itself.
void PostgresGameStore::reclaimSpace() {}

GameCounts PostgresGameStore::countByState() {
    return withConnection([&](PgConnection& db) {
        GameCounts counts{};
        const PgResult rows = db.run("count", {});
        for (int row = 0; row < rows.rows(); ++row) {
            const std::int64_t state = rows.integer(row, 0);
            if (state >= 0 && state < static_cast<std::int64_t>(counts.size())) {
                counts[static_cast<std::size_t>(state)] = rows.integer(row, 1);
            }
        }
        return counts;
    });
}

}  // namespace karvel::service::server
