// A PostgreSQL server process that stops answering, as a hung or stopped server does while its
// host stays up: statements fail with 503 within a few seconds, and the server serves again
// once it goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <vector>

#include "GameRules.h"
#include "GameStore.h"
#include "Ids.h"
#include "OpenGameStore.h"
#include "PostgresServer.h"
#include "postgres/Postgres.h"

namespace karvel::service::server {
namespace {

// Stops a process for its lifetime; it goes on again even when an assertion fails, or the
// server could not be shut down.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~Stopped() { ::kill(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    pid_t pid_;
};

TEST(PostgresStallTest, AStatementToAStoppedServerGets503InSecondsAndTheServerServesAfterward) {
    testing::PostgresServer server;
    PgConnection connection(server.uri());
    const auto backend =
        static_cast<pid_t>(connection.exec("SELECT pg_backend_pid()").integer(0, 0));
    {
        const Stopped stopped(backend);
        const auto start = std::chrono::steady_clock::now();
        try {
            connection.exec("SELECT 1");
            FAIL() << "a stopped server answered";
        } catch (const StorageFailure& failure) {
            EXPECT_EQ(failure.status(), 503) << failure.what();
        }
        // The bound the service promises a request, not a speed figure: the limit is 8 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
        EXPECT_TRUE(connection.broken());
    }
    PgConnection again(server.uri());
    EXPECT_EQ(again.exec("SELECT 41 + 1").integer(0, 0), 42);
}

// Stops every session of the server but the caller's own, for its lifetime.
class SessionsStopped {
public:
    explicit SessionsStopped(PgConnection& own) {
        const PgResult others = own.exec(
            "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> "
            "pg_backend_pid()");
        for (int row = 0; row < others.rows(); ++row) {
            stopped_.push_back(
                std::make_unique<Stopped>(static_cast<pid_t>(others.integer(row, 0))));
        }
    }
    bool any() const { return !stopped_.empty(); }

private:
    std::vector<std::unique_ptr<Stopped>> stopped_;
};

// A server silent for the whole reply limit is not asked again on a new connection in the same
// request (a new session would answer here, but in an outage it waits as long again): the
// request gets its 503 after one limit, and the next request is served on a new connection.
TEST(PostgresStallTest, AStoreRequestThatTimesOutIsNotRetriedAndTheNextOneIsServed) {
    testing::PostgresServer server;
    server.createDatabase("karvel");
    const auto store = openGameStore(server.uri("karvel"), 1);
    const GameRecord game = openGame(newGameId(), 1, newPlayerId());
    store->insert(game);
    PgConnection watcher(server.uri("karvel"));
    {
        const SessionsStopped stopped(watcher);
        ASSERT_TRUE(stopped.any());
        try {
            store->find(game.id);
            FAIL() << "the request was answered on another connection after the time-out";
        } catch (const StorageFailure& failure) {
            EXPECT_EQ(failure.status(), 503) << failure.what();
        }
    }
    ASSERT_TRUE(store->find(game.id));
}

}  // namespace
}  // namespace karvel::service::server
