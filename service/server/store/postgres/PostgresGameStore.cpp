// The games in PostgreSQL: the schema and its migrations, prepared statements, connections
// dropped and opened again when the server restarts, and the purge under an advisory lock.
#include "PostgresGameStore.h"

#include <variant>

#include "AccessLog.h"
#include "GameRows.h"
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
    // 2: each game's steps in order and the team that left it. Games already there keep a null
    // history: their steps were never recorded.
    R"sql(
ALTER TABLE games ADD COLUMN history text;
ALTER TABLE games ADD COLUMN left_team smallint NOT NULL DEFAULT 0;
)sql",
    // 3: short join codes, unique among stored games (older games have none); when each seat
    // was last heard from, for games already there the time of their last change; and the team
    // that abandoned a claimed game.
    R"sql(
ALTER TABLE games ADD COLUMN code text;
ALTER TABLE games ADD COLUMN heard_one bigint NOT NULL DEFAULT 0;
ALTER TABLE games ADD COLUMN heard_two bigint NOT NULL DEFAULT 0;
ALTER TABLE games ADD COLUMN abandoned_team smallint NOT NULL DEFAULT 0;
UPDATE games SET heard_one = touched_at, heard_two = touched_at;
CREATE UNIQUE INDEX games_code ON games (code);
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

std::unique_ptr<PgConnection> openPrepared(const std::string& uri) {
    auto db = std::make_unique<PgConnection>(uri);
    // Nothing is stored when the id or the code is taken: the same id again is a retried insert
    // whose first try was committed, a code taken belongs to another game.
    db->prepare("insert", insertGameSql('$') + " ON CONFLICT DO NOTHING");
    db->prepare("exists", "SELECT 1 FROM games WHERE id = $1");
    db->prepare("update", updateGameSql('$'));
    db->prepare("select", std::string("SELECT ") + kGameColumns + " FROM games WHERE id = $1");
    db->prepare("selectByCode", "SELECT id FROM games WHERE code = $1");
    db->prepare("heardOne", heardSql(1, '$'));
    db->prepare("heardTwo", heardSql(2, '$'));
    db->prepare("lock",
                std::string("SELECT ") + kGameColumns + " FROM games WHERE id = $1 FOR UPDATE");
    // Games being changed right now are skipped, not waited for.
    db->prepare("purge",
                "DELETE FROM games WHERE id IN (SELECT id FROM games WHERE state = $1 AND "
                "touched_at < $2 LIMIT $3 FOR UPDATE SKIP LOCKED)");
    db->prepare("count", "SELECT state, count(*) FROM games GROUP BY state");
    return db;
}

// The first row of a result, as gameFromRow reads it.
struct FirstRow {
    const PgResult& result;
    std::string text(int column) const { return result.text(0, column); }
    std::int64_t integer(int column) const { return result.integer(0, column); }
    bool isNull(int column) const { return result.isNull(0, column); }
};

// Every parameter of an insert or update of `game`, as text.
std::vector<PgParam> gameParams(const GameRecord& game, std::int64_t now) {
    std::vector<PgParam> params;
    for (const ColumnValue& value : gameParameters(game, now)) {
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            params.emplace_back(std::to_string(*number));
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            params.emplace_back(*text);
        } else {
            params.emplace_back(std::nullopt);
        }
    }
    return params;
}

std::optional<GameRecord> firstGame(const PgResult& rows) {
    return rows.rows() > 0 ? std::optional<GameRecord>(gameFromRow(FirstRow{rows})) : std::nullopt;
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
            // Only a connection found gone is tried once more: after a time-out the server was
            // silent for the whole reply limit, and waiting as long again helps nobody.
            if (!connection->broken() || connection->timedOut()) {
                throw;
            }
            writeEventLine("PostgreSQL connection lost; connecting again");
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

bool PostgresGameStore::insert(const GameRecord& game) {
    return withConnection([&](PgConnection& db) {
        return db.run("insert", gameParams(game, clock_())).changed() > 0 ||
               db.run("exists", {game.id}).rows() > 0;
    });
}

std::optional<GameRecord> PostgresGameStore::find(const std::string& id) {
    return withConnection([&](PgConnection& db) { return firstGame(db.run("select", {id})); });
}

std::optional<std::string> PostgresGameStore::findIdByCode(const std::string& code) {
    return withConnection([&](PgConnection& db) {
        const PgResult rows = db.run("selectByCode", {code});
        return rows.rows() > 0 ? std::optional<std::string>(rows.text(0, 0)) : std::nullopt;
    });
}

void PostgresGameStore::recordHeard(const std::string& id, Piece team, std::int64_t at) {
    withConnection([&](PgConnection& db) {
        db.run(team == 1 ? "heardOne" : "heardTwo", {std::to_string(at), id});
    });
}

Outcome PostgresGameStore::modify(const std::string& id, const GameChange& change,
                                  GameRecord& after) {
    // Only BEGIN may be repeated on a new connection; the rest runs once.
    bool begun = false;
    return withConnection([&](PgConnection& db) -> Outcome {
        if (begun) {
            throw storageUnavailable("the PostgreSQL connection broke during a change");
        }
        db.exec("BEGIN");
        begun = true;
        return readChangeWrite(
            {[&] { return firstGame(db.run("lock", {id})); },
             [&](const GameRecord& game) { db.run("update", gameParams(game, clock_())); },
             [&] { db.exec("COMMIT"); }, [&] { db.exec("ROLLBACK"); }},
            change, after);
    });
}

int PostgresGameStore::purgeBatch(GamePhase state, std::int64_t cutoff, int limit) {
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
            addCount(counts, rows.integer(row, 0), rows.integer(row, 1));
        }
        return counts;
    });
}

}  // namespace karvel::service::server
