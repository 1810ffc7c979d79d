/*
 * Keeps games in one SQLite file that a single process owns. The constructor takes an exclusive
 * flock on the file, switches it to a write-ahead log, brings the schema up to date and opens a
 * first pooled connection. Each pooled Connection holds its own prepared statements and refuses to
 * run unless WAL and FULL sync are in force. Every public method leases a connection, and writes
 * are serialised through writeMutex_ while reads run beside them. SQLite errors pass through
 * translated, so callers see full or unavailable storage.
 */
#include "SqliteGameStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Sqlite.h"

namespace karvel::service::server {
namespace {

// How long a statement waits on a lock held by another connection before it fails with
// SQLITE_BUSY.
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
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// BEGIN IMMEDIATE takes the write lock before user_version is read, so two openers cannot both run
// the same step. From version v, migrations v to kSchemaVersion-1 run in order: a new file
// (version 0) runs kMigrations[0] and ends at 1.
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
        // The raw ROLLBACK ignores its own result, so the first error is the one rethrown.
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

GameRecord readRow(const SqliteStatement& row) {
    GameRecord game;
    game.id = row.columnText(0);
    game.playerOne = row.columnText(1);
    game.playerTwo = row.columnText(2);
    game.aiTeam = static_cast<Piece>(row.columnInt(3));
    game.board = row.columnText(4);
    game.state = static_cast<GameState>(row.columnInt(5));
    game.currentPlayer = static_cast<Piece>(row.columnInt(6));
    // A chain start is set only when both coordinates are stored; a single null reads as no chain.
    if (!row.columnIsNull(7) && !row.columnIsNull(8)) {
        game.chainFrom = Position{static_cast<std::int32_t>(row.columnInt(7)),
                                  static_cast<std::int32_t>(row.columnInt(8))};
    }
    game.version = row.columnInt(9);
    return game;
}

// Binds every column but the id, starting at parameter 1, then the id.
void bindRecord(SqliteStatement& statement, const GameRecord& game, std::int64_t now) {
    // The numbers match ?1..?11 in both the insert and the update, where ?11 is the id in the
    // WHERE clause.
    statement.bind(1, game.playerOne);
    statement.bind(2, game.playerTwo);
    statement.bind(3, std::int64_t{game.aiTeam});
    statement.bind(4, game.board);
    statement.bind(5, static_cast<std::int64_t>(game.state));
    statement.bind(6, std::int64_t{game.currentPlayer});
    statement.bind(7,
                   game.chainFrom ? std::optional<std::int64_t>(game.chainFrom->x) : std::nullopt);
    statement.bind(8,
                   game.chainFrom ? std::optional<std::int64_t>(game.chainFrom->y) : std::nullopt);
    statement.bind(9, game.version);
    statement.bind(10, now);
    statement.bind(11, game.id);
}

// SQLite's failures as the answers a player gets: a write the disk refused is a full store,
// a locked or unreadable file a store out of reach for now; anything else stays a fault.
template <class Call>
auto translated(Call&& call) {
    try {
        return call();
    } catch (const SqliteError& failure) {
        const int code = failure.code();
        // The low byte of an extended code is its primary code. The write, fsync and truncate I/O
        // errors are tested before the generic SQLITE_IOERR case: SQLITE_IOERR_WRITE has the
        // primary code SQLITE_IOERR, so in the other order it would count as unavailable, not
        // full.
        if ((code & 0xff) == SQLITE_FULL || code == SQLITE_IOERR_WRITE ||
            code == SQLITE_IOERR_FSYNC || code == SQLITE_IOERR_TRUNCATE) {
            throw storageFull(failure.what());
        }
        if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_IOERR) {
            throw storageUnavailable(failure.what());
        }
        // Other codes, such as a constraint failure on a duplicate id, reach the caller unchanged.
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

const char* const kColumns =
    "id, player_one, player_two, ai_team, board, state, current_player, chain_x, chain_y, version";

}  // namespace

// One pooled connection whose statements are prepared once. db is declared first, so it exists
// before the statements are built on it; destroyed in reverse order, the statements go before the
// connection closes.
struct SqliteGameStore::Connection {
    explicit Connection(const std::string& path)
        : db(openDurably(path)),
          insert(*db,
                 "INSERT INTO games (player_one, player_two, ai_team, board, state, "
                 "current_player, chain_x, chain_y, version, touched_at, id) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
          update(*db,
                 "UPDATE games SET player_one = ?1, player_two = ?2, ai_team = ?3, board = ?4, "
                 "state = ?5, current_player = ?6, chain_x = ?7, chain_y = ?8, version = ?9, "
                 "touched_at = ?10 WHERE id = ?11"),
          select(*db, std::string("SELECT ") + kColumns + " FROM games WHERE id = ?1"),
          purge(*db,
                "DELETE FROM games WHERE rowid IN (SELECT rowid FROM games "
                "WHERE state = ?1 AND touched_at < ?2 LIMIT ?3)"),
          count(*db, "SELECT state, count(*) FROM games GROUP BY state") {}

    std::optional<GameRecord> read(const std::string& id) {
        const StatementUse use(select);
        select.bind(1, id);
        return select.step() ? std::optional<GameRecord>(readRow(select)) : std::nullopt;
    }

    std::unique_ptr<SqliteConnection> db;
    SqliteStatement insert;
    SqliteStatement update;
    SqliteStatement select;
    // Deletes at most ?3 rows of one state older than ?2, picking them by rowid in a subquery, so
    // one call stays a small transaction.
    SqliteStatement purge;
    SqliteStatement count;
};

// Claims the file for this process with a non-blocking flock, creating the file if it is missing.
// A second process fails at once with "in use" and SQLITE_BUSY instead of waiting. O_CLOEXEC keeps
// child processes from inheriting the descriptor, and closing it in the destructor ends the lock.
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
        // This scoped setup connection turns on WAL, which is stored in the file, so pooled
        // connections opened later pass openDurably's journal_mode check. It closes before the
        // first lease.
        SqliteConnection setup(path);
        setup.exec("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs));
        setup.exec("PRAGMA journal_mode = WAL");
        migrate(setup, path);
    }
    // Opens one connection now, so that a file unfit for durable use is refused at start.
    const ConnectionPool<Connection>::Lease first(pool_);
}

SqliteGameStore::~SqliteGameStore() = default;

void SqliteGameStore::insert(const GameRecord& game) {
    translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        // Only one writer at a time within the process, so writers queue on this mutex instead of
        // on SQLite's busy timeout.
        const std::lock_guard writing(writeMutex_);
        const StatementUse use(connection->insert);
        bindRecord(connection->insert, game, clock_());
        connection->insert.step();
    });
}

std::optional<GameRecord> SqliteGameStore::find(const std::string& id) {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        // There is no write mutex here: in WAL mode a read sees the last commit while a write is
        // running.
        return connection->read(id);
    });
}

Outcome SqliteGameStore::modify(const std::string& id,
                                const std::function<Outcome(GameRecord&)>& change,
                                GameRecord& after) {
    return translated([&]() -> Outcome {
        const ConnectionPool<Connection>::Lease connection(pool_);
        const std::lock_guard writing(writeMutex_);
        SqliteConnection& db = *connection->db;
        // IMMEDIATE takes the write lock before the read, so the game cannot change between
        // reading it and writing it back.
        db.exec("BEGIN IMMEDIATE");
        try {
            std::optional<GameRecord> game = connection->read(id);
            // A missing game becomes a 404 rejection without calling change; any refusal rolls
            // back and leaves after untouched.
            Outcome refusal = game ? change(*game) : Outcome(Rejection{404, "No game has this id"});
            if (refusal) {
                db.exec("ROLLBACK");
                return refusal;
            }
            {
                const StatementUse use(connection->update);
                bindRecord(connection->update, *game, clock_());
                connection->update.step();
            }
            db.exec("COMMIT");
            after = std::move(*game);
            return std::nullopt;
        } catch (...) {
            // Rolls back only if a transaction is still open, for instance when change or the
            // update throws.
            if (sqlite3_get_autocommit(db.handle()) == 0) {
                sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            throw;
        }
    });
}

int SqliteGameStore::purgeBatch(GameState state, std::int64_t cutoff, int limit) {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        const std::lock_guard writing(writeMutex_);
        const StatementUse use(connection->purge);
        connection->purge.bind(1, static_cast<std::int64_t>(state));
        connection->purge.bind(2, cutoff);
        connection->purge.bind(3, std::int64_t{limit});
        connection->purge.step();
        // Returns the rows this batch deleted. Each batch commits on its own, and a count below
        // limit means fewer matching games were left.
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
        // Copies the log into the database and truncates the log file to zero bytes. Holding
        // writeMutex_ keeps this process's writes from landing during it.
        connection->db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });
}

GameCounts SqliteGameStore::countByState() {
    return translated([&] {
        const ConnectionPool<Connection>::Lease connection(pool_);
        GameCounts counts{};
        const StatementUse use(connection->count);
        while (connection->count.step()) {
            const std::int64_t state = connection->count.columnInt(0);
            // States outside the array are skipped, and states with no games keep their zero.
            if (state >= 0 && state < static_cast<std::int64_t>(counts.size())) {
                counts[static_cast<std::size_t>(state)] = connection->count.columnInt(1);
            }
        }
        return counts;
    });
}

}  // namespace karvel::service::server
