#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvel::service::server {

// The rows of one query; owns libpq's result.
class PgResult {
public:
    explicit PgResult(PGresult* result) : result_(result, PQclear) {}

    int rows() const { return PQntuples(result_.get()); }
    bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string text(int row, int column) const { return PQgetvalue(result_.get(), row, column); }
    std::int64_t integer(int row, int column) const;
    // The number of rows a DELETE or UPDATE changed.
    int changed() const;

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

// A parameter of a statement, sent as text; nullopt is SQL NULL.
using PgParam = std::optional<std::string>;

// What a failed statement's SQLSTATE says about the request.
enum class PgFailure {
    transient,  // out of reach, busy, shutting down, a time-out, lock or deadlock: 503, retry
    full,       // out of disk: 507
    fatal,      // a fault of the statement or the schema: 500
};
PgFailure classifySqlState(std::string_view sqlState);

// One connection to a PostgreSQL server. Every failure throws StorageFailure: 503 when the
// server is out of reach or the failure is transient (see classifySqlState; broken() is true
// when the connection is gone), 507 when it is out of disk, 500 for anything else.
class PgConnection {
public:
    // Connects at once, giving up after a few seconds.
    explicit PgConnection(const std::string& uri);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PgResult exec(const std::string& sql);
    void prepare(const std::string& name, const std::string& sql);
    PgResult run(const std::string& preparedName, const std::vector<PgParam>& params);
    // Gone or unusable (also after a statement that got no reply in time): the pool must not lend
    // it again.
    bool broken() const;
    // Broken because a statement got no reply in time: a server that silent is not asked again
    // on a new connection within the same request, which would double the wait.
    bool timedOut() const { return timedOut_; }
    // Outside any transaction.
    bool idle() const;

private:
    // The last result of a statement sent (`sent` as libpq's send function returned), waiting at
    // most a few seconds; a server silent for longer costs the connection and throws 503.
    PGresult* awaitResult(int sent, const std::string& what);
    PgResult check(PGresult* result, const std::string& what);

    PGconn* connection_ = nullptr;
    bool timedOut_ = false;
};

}  // namespace karvel::service::server
