// A PostgreSQL server process that stops answering, as a hung or stopped server does while its
// host stays up: statements fail with 503 within a few seconds, and the server serves again
// once it goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "GameStore.h"
#include "postgres/Postgres.h"
#include "PostgresServer.h"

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

}  // namespace
}  // namespace karvel::service::server
