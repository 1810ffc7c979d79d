// The games in one SQLite file: its migrations, durable settings checked at opening, the file
// held by this process alone, and SQLite's failures turned into 503 and 507.
#include "SqliteGameStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>
#include <variant>
#include <vector>

#include "GameRows.h"
#include "Sqlite.h"

namespace karvel::service::server {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// A purge deletes in small transactions; between checkpoints the log stays below this.
constexpr int kJournalSizeLimitBytes = 16 * 1024 * 1024;

// Schema versions in order, kept in PRAGMA user_version; a file without one has version 0.
const char* const kMigrations[] = {
    // 1: the games, with an index that finds expired games by state and age.
    R"sql(
CREATE TABLE IF NOT EXISTS games (
    id TEXT PRIMARY KEY NOT NULL,
    player_one TEXT NOT NULL,
    player_two TEXT NOT NULL,
    ai_team INTEGER NOT NULL,
    board TEXT NOT NULL,
    state INTEGER NOT NULL,
    current_player INTEGER NOT NULL,
    chain_x INTEGER,
    chain_y INTEGER,
    version INTEGER NOT NULL,
    touched_at INTEGER NOT NULL
);
DROP INDEX IF EXISTS games_touched_at;
CREATE INDEX IF NOT EXISTS games_expiry ON games (state, touched_at);
)sql",
    // 2: each game's steps in order and the team that left it. Games already there keep a null
    // history: their steps were never recorded.
    R"sql(
ALTER TABLE games ADD COLUMN history TEXT;
ALTER TABLE games ADD COLUMN left_team INTEGER NOT NULL DEFAULT 0;
)sql",
    // 3: short join codes, unique among stored games (older games have none); when each seat
    // was last heard from, for games already there the time of their last change; and the team
    // that abandoned a claimed game.
    R"sql(
ALTER TABLE games ADD COLUMN code TEXT;
ALTER TABLE games ADD COLUMN heard_one INTEGER NOT NULL DEFAULT 0;
ALTER TABLE games ADD COLUMN heard_two INTEGER NOT NULL DEFAULT 0;
ALTER TABLE games ADD COLUMN abandoned_team INTEGER NOT NULL DEFAULT 0;
UPDATE games SET heard_one = touched_at, heard_two = touched_at;
CREATE UNIQUE INDEX games_code ON games (code);
)sql",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

void migrate(SqliteConnection& db, const std::string& path) {
    db.exec("BEGIN IMMEDIATE");
    try {
        const int version = std::stoi(db.queryText("PRAGMA user_version"));
        if (version > kSchemaVersion) {
            throw SqliteError("the database " + path + " has schema version " +
                              std::to_string(version) + ", newer than this service knows");
        }
        for (int next = version; next < kSchemaVersion; ++next) {
            db.exec(kMigrations[next]);
        }
        db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
        db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// A statement's current row, as gameFromRow reads it.
struct SqliteRow {
    const SqliteStatement& statement;
    std::string text(int column) const { return statement.columnText(column); }
    std::int64_t integer(int column) const { return statement.columnInt(column); }
    bool isNull(int column) const { return statement.columnIsNull(column); }
};

// Binds every parameter of an insert or update of `game`.
void bindGame(SqliteStatement& statement, const GameRecord& game, std::int64_t now) {
    const std::vector<ColumnValue> values = gameParameters(game, now);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        std::visit(
            [&](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
                    statement.bind(index, std::optional<std::int64_t>());
                } else {
                    statement.bind(index, value);
                }
            },
            values[i]);
    }
}

// SQLite's failures as the answers a player gets: a write the disk refused is a full store,
// a locked or unreadable file a store out of reach for now; anything else stays a fault.
template <class Call>
auto translated(Call&& call) {
    try {
        return call();
    } catch (const SqliteError& failure) {
        const int code = failure.code();
        if ((code & 0xff) == SQLITE_FULL || code == SQLITE_IOERR_WRITE ||
            code == SQLITE_IOERR_FSYNC || code == SQLITE_IOERR_TRUNCATE) {
            throw storageFull(failure.what());
        }
        if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_IOERR) {
            throw storageUnavailable(failure.what());
        }
        throw;
    }
}

std::unique_ptr<SqliteConnection> openDurably(const std::string& path) {
    auto db = std::make_unique<SqliteConnection>(path);
    db->exec("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs));
    db->exec("PRAGMA synchronous = FULL");
    db->exec("PRAGMA journal_size_limit = " + std::to_string(kJournalSizeLimitBytes));
    // A journal mode or sync level other than asked means acknowledged moves could be lost.
    if (db->queryText("PRAGMA journal_mode") != "wal") {
        throw SqliteError("the database " + path + " cannot use a write-ahead log");
    }
    if (db->queryText("PRAGMA synchronous") != "2") {
        throw SqliteError("the database " + path + " does not sync every commit (FULL)");
    }
    return db;
}

}  // namespace

struct SqliteGameStore::Connection {
    explicit Connection(const std::string& path)
        : db(openDurably(path)),
          // A game whose code (or id) is taken is not stored.
          insert(*db, insertGameSql('?') + " ON CONFLICT DO NOTHING"),
          update(*db, updateGameSql('?')),
          select(*db, std::string("SELECT ") + kGameColumns + " FROM games WHERE id = ?1"),
          selectByCode(*db, "SELECT id FROM games WHERE code = ?1"),
          heardOne(*db, heardSql(1, '?')),
          heardTwo(*db, heardSql(2, '?')),
          purge(*db,
                "DELETE FROM games WHERE rowid IN (SELECT rowid FROM games "
                "WHERE state = ?1 AND touched_at < ?2 LIMIT ?3)"),
          count(*db, "SELECT state, count(*) FROM games GROUP BY state") {}

    std::optional<GameRecord> read(const std::string& id) {
        const StatementUse use(select);
        select.bind(1, id);
        return select.step() ? std::optional<GameRecord>(gameFromRow(SqliteRow{select}))
                             : std::nullopt;
    }

    std::unique_ptr<SqliteConnection> db;
    SqliteStatement insert;
    SqliteStatement update;
    SqliteStatement select;
    SqliteStatement selectByCode;
    SqliteStatement heardOne;
    SqliteStatement heardTwo;
    SqliteStatement purge;
    SqliteStatement count;
};

SqliteGameStore::OwnerLock::OwnerLock(const std::string& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
    if (descriptor_ < 0) {
        throw SqliteError("cannot open the database " + path + ": " + std::strerror(errno),
                          SQLITE_CANTOPEN);
    }
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor_);
        throw SqliteError(error == EWOULDBLOCK
                              ? "the database " + path + " is in use by another process"
                              : "cannot lock the database " + path + ": " + std::strerror(error),
                          SQLITE_BUSY);
    }
}

SqliteGameStore::OwnerLock::~OwnerLock() {
    ::close(descriptor_);
}

SqliteGameStore::SqliteGameStore(const std::string& path, std::size_t connections, Clock clock)
    : owner_(path),
      clock_(std::move(clock)),
      pool_(
          connections, [path] { return std::make_unique<Connection>(path); },
          std::chrono::seconds(10)) {
    {
        SqliteConnection setup(path);
        setup.exec("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs));
        setup.exec("PRAGMA journal_mode = WAL");
        migrate(setup, path);
    }
    // Opens one connection now, so that a file unfit for durable use is refused at start.
    const ConnectionPool<Connection>::Lease first(pool_);
}

SqliteGameStore::~SqliteGameStore() = default;

bool SqliteGameStore::insert(const GameRecord& game) {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        const std::lock_guard writing(writeMutex_);
        const StatementUse use(connection->insert);
        bindGame(connection->insert, game, clock_());
        connection->insert.step();
        return connection->db->changes() > 0;
    });
}

std::optional<std::string> SqliteGameStore::findIdByCode(const std::string& code) {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        SqliteStatement& select = connection->selectByCode;
        const StatementUse use(select);
        select.bind(1, code);
        return select.step() ? std::optional<std::string>(select.columnText(0)) : std::nullopt;
    });
}

void SqliteGameStore::recordHeard(const std::string& id, Piece team, std::int64_t at) {
    translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        const std::lock_guard writing(writeMutex_);
        SqliteStatement& update = team == 1 ? connection->heardOne : connection->heardTwo;
        const StatementUse use(update);
        update.bind(1, at);
        update.bind(2, id);
        update.step();
    });
}

std::optional<GameRecord> SqliteGameStore::find(const std::string& id) {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        return connection->read(id);
    });
}

Outcome SqliteGameStore::modify(const std::string& id, const GameChange& change,
                                GameRecord& after) {
    return translated([&]() -> Outcome {
        const ConnectionPool<Connection>::Lease connection(pool_);
        const std::lock_guard writing(writeMutex_);
        SqliteConnection& db = *connection->db;
        db.exec("BEGIN IMMEDIATE");
        try {
            return readChangeWrite({[&] { return connection->read(id); },
                                    [&](const GameRecord& game) {
                                        const StatementUse use(connection->update);
                                        bindGame(connection->update, game, clock_());
                                        connection->update.step();
                                    },
                                    [&] { db.exec("COMMIT"); }, [&] { db.exec("ROLLBACK"); }},
                                   change, after);
        } catch (...) {
            if (sqlite3_get_autocommit(db.handle()) == 0) {
                sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            throw;
        }
    });
}

int SqliteGameStore::purgeBatch(GamePhase state, std::int64_t cutoff, int limit) {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        const std::lock_guard writing(writeMutex_);
        const StatementUse use(connection->purge);
        connection->purge.bind(1, static_cast<std::int64_t>(state));
        connection->purge.bind(2, cutoff);
        connection->purge.bind(3, std::int64_t{limit});
        connection->purge.step();
        return connection->db->changes();
    });
}

// This process alone holds the file, and its purge runs on one thread.
bool SqliteGameStore::purgeAlone(const std::function<void()>& purge) {
    purge();
    return true;
}

void SqliteGameStore::reclaimSpace() {
    translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        const std::lock_guard writing(writeMutex_);
        connection->db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });
}

GameCounts SqliteGameStore::countByState() {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        GameCounts counts{};
        const StatementUse use(connection->count);
        while (connection->count.step()) {
            addCount(counts, connection->count.columnInt(0), connection->count.columnInt(1));
        }
        return counts;
    });
}

}  // namespace karvel::service::server
