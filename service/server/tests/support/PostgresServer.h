#pragma once

#include <string>

#include "TempDir.h"

namespace karvel::service::server::testing {

// A loopback port nothing listens on right now.
unsigned short freePort();

// A PostgreSQL server of a test's own: a new cluster in a temporary directory, listening on a
// free loopback port, stopped and removed when destroyed. Run as the postgres system user when
// the test runs as root, since the server refuses to run as root.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A connection URI for the database `name`, made first with createDatabase().
    std::string uri(const std::string& name = "postgres") const;
    void createDatabase(const std::string& name) const;
    unsigned short port() const { return port_; }

    void start();
    void stop();  // fast shutdown: sessions are ended, committed work kept

private:
    void run(const std::string& command) const;

    TempDir dir_;
    unsigned short port_ = 0;
    bool running_ = false;
};

}  // namespace karvel::service::server::testing
