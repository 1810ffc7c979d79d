// The service's database kept bounded: expired games purged in the background, and a disk that
// cannot take more refusing writes while reads go on.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "Referee.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

using StorageLimitsTest = ServiceFixture;

std::int64_t queryNumber(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_busy_timeout(db, 5000);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

bool execute(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// Long-expired games in every state, as a year of play leaves them, written straight to the file.
constexpr int kStaleGames = 400'000;
constexpr const char* kStaleRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
    "INSERT INTO games SELECT printf('stale-%d', i), printf('%032x', i), '', 0, "
    "'00000000111111112222222200000000', i % 3, 2, NULL, NULL, i, 1000 + i % 5000, '', 0, NULL, "
    "0, 0, 0 FROM n";
constexpr const char* kCountStale = "SELECT count(*) FROM games WHERE id LIKE 'stale-%'";

TEST_F(StorageLimitsTest, ALargePurgeHoldsUpNeitherStartNorRequests) {
    const Seat waiting = create(1);
    const Seat playing = create(2);
    join(playing.gameId);
    service_->signal(SIGTERM);
    service_->waitForExit();
    ASSERT_TRUE(execute(service_->databaseFile(), kStaleRows));

    start();
    // Listening while most of the stale games are still there: the purge did not come first.
    EXPECT_GT(queryNumber(service_->databaseFile(), kCountStale), kStaleGames / 2);
    // Requests of every kind are answered meanwhile.
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(service_->client().get("/api/status").status, 200);
        EXPECT_EQ(get(waiting.gameId).status, 200);
        const Seat fresh = create(1);
        EXPECT_EQ(join(fresh.gameId).team, 2);
    }
    ASSERT_TRUE(service_->waitForLog("purged", 1, std::chrono::seconds(120))) << service_->log();
    EXPECT_NE(service_->log().find("purged 400000 expired games"), std::string::npos)
        << service_->log();
    EXPECT_EQ(queryNumber(service_->databaseFile(), kCountStale), 0);
    EXPECT_EQ(get(waiting.gameId).status, 200);
    EXPECT_EQ(get(playing.gameId).status, 200);
    // The log was checkpointed and cut back after the purge, not left at its largest.
    const auto wal = service_->databaseFile().string() + "-wal";
    EXPECT_LT(std::filesystem::file_size(wal), 4U * 1024 * 1024);
}

TEST_F(StorageLimitsTest, GamesPastTheirAgeAreDeletedByTheBackgroundPurgeAtStart) {
    const Seat old = create(1);
    const Seat recent = create(1);
    const Seat idle = create(2);
    join(idle.gameId);
    service_->signal(SIGTERM);
    service_->waitForExit();
    ASSERT_TRUE(execute(service_->databaseFile(),
                        "UPDATE games SET touched_at = touched_at - 3 * 86400 - 60 WHERE id IN ('" +
                            old.gameId + "', '" + idle.gameId + "')"));

    start({"--purge-after-days", "3"});
    ASSERT_TRUE(service_->waitForLog("purged 2 expired games (1 unjoined, 1 in play, 0 ended)", 1,
                                     std::chrono::seconds(30)))
        << service_->log();
    EXPECT_EQ(get(old.gameId).status, 404);
    EXPECT_EQ(get(idle.gameId).status, 404);
    EXPECT_EQ(get(recent.gameId).status, 200);
}

// Only the soft limit moves, which needs no privilege, in either direction.
void limitFileSize(pid_t pid, rlim_t bytes) {
    rlimit limit{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit), 0);
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0);
}

// A file-size limit on the service process stands in for a full disk: writes past it fail as
// they would with no space left, and it needs no privileges.
TEST_F(StorageLimitsTest, AFullDiskRefusesWritesWithAClearAnswerWhileReadsGoOn) {
    const Seat x = create(2);
    const Seat o = join(x.gameId);
    Referee referee;
    const Move first = referee.legalMoves().front();
    ASSERT_EQ(move(x, first).status, 200);
    referee.jump(first);
    const std::string boardBefore = get(x.gameId).json()["board"];

    const auto wal = service_->databaseFile().string() + "-wal";
    limitFileSize(service_->pid(), std::filesystem::file_size(wal) + 64U * 1024);
    std::vector<std::string> created;
    HttpReply refused;
    std::uintmax_t committedEnd = 0;  // where the log's last committed change ends
    for (int i = 0; i < 300 && refused.status == 0; ++i) {
        const HttpReply reply =
            service_->client().post("/api/create", nlohmann::json{{"startingAs", 1}}.dump());
        if (reply.status == 200) {
            created.push_back(reply.json()["id"]);
            committedEnd = std::filesystem::file_size(wal);
        } else {
            refused = reply;
        }
    }
    ASSERT_EQ(refused.status, 507) << refused.body;
    EXPECT_FALSE(refused.json().value("message", "").empty()) << refused.body;
    // A create writes more pages than a move (the code has an index of its own), and the next
    // change overwrites what the refused one began: that room may still hold a move. The disk is
    // now full from the end of the last committed change.
    limitFileSize(service_->pid(), committedEnd);

    const Move second = referee.legalMoves().front();
    const HttpReply moved = move(o, second);
    EXPECT_EQ(moved.status, 507) << moved.body;
    const HttpReply polled = get(x.gameId);
    ASSERT_EQ(polled.status, 200);
    EXPECT_EQ(polled.json()["board"], boardBefore);  // nothing half-written
    EXPECT_EQ(service_->client().get("/api/status").status, 200);
    for (const std::string& id : created) {
        EXPECT_EQ(get(id).status, 200) << id;
    }

    limitFileSize(service_->pid(), RLIM_INFINITY);
    EXPECT_EQ(move(o, second).status, 200);
    service_->signal(SIGTERM);
    EXPECT_EQ(service_->waitForExit(), 0);
    EXPECT_EQ(queryNumber(service_->databaseFile(), "SELECT count(*) FROM games"),
              static_cast<std::int64_t>(created.size()) + 1);
}

}  // namespace
}  // namespace karvel::service::server::testing
