#include "Postgres.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <stdexcept>

#include "StorageFailure.h"

namespace karvel::service::server {
namespace {

// A dead server or a cut-off network must not hold a request for long: connecting gives up
// after 3 s, and a connection whose server host is cut off is dropped within about 5 s, by
// keepalive probes while it waits for a reply (after 2 s quiet, 3 probes 1 s apart) and by
// tcp_user_timeout while what it sent stays unacknowledged. A slow statement on a live server
// is not affected: its kernel answers the probes. The URI may ask for other limits.
constexpr const char* kConnectionDefaults[][2] = {
    {"connect_timeout", "3"},
    {"keepalives", "1"},
    {"keepalives_idle", "2"},
    {"keepalives_interval", "1"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "5000"},
    {"application_name", "karvel-service"},
};
// A statement stuck behind a lock or a stalled server gives up and the request gets 503. The lock
// wait gives up first, so that the log names the lock (55P03) rather than a slow statement.
constexpr const char* kSessionSettings =
    "SET statement_timeout = '5s'; SET lock_timeout = '4s'; SET client_min_messages = warning";
// A server process that is stopped or hung, on a host that is still up, answers no query but its
// kernel answers the probes above; this limit catches it. Longer than statement_timeout, so that
// a live server's own time-out is the one met.
constexpr std::chrono::seconds kReplyLimit(8);

// Until the connection's socket has something to read or `deadline` passes (then false).
bool waitReadable(PGconn* connection, std::chrono::steady_clock::time_point deadline) {
    pollfd socket{PQsocket(connection), POLLIN, 0};
    if (socket.fd < 0) {
        return true;  // closed: libpq reports it when asked for the result
    }
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = ::poll(&socket, 1, static_cast<int>(left.count()));
        if (ready != 0 && !(ready < 0 && errno == EINTR)) {
            return true;  // readable, or a failure that libpq reports
        }
    }
}

}  // namespace

PgFailure classifySqlState(std::string_view state) {
    const std::string_view type = state.substr(0, 2);
    if (state == "53100") {  // disk_full
        return PgFailure::full;
    }
    // 08: the connection failed; 53: out of memory or connections; 57: a statement cancelled
    // by its time-out, or the server shutting down or starting.
    if (type == "08" || type == "53" || (type == "57" && state != "57P04")) {
        return PgFailure::transient;
    }
    static constexpr std::string_view kTransient[] = {
        "40001",  // serialization_failure
        "40P01",  // deadlock_detected
        "40003",  // statement_completion_unknown
        "55P03",  // lock_not_available: lock_timeout
        "55006",  // object_in_use
        "25P03",  // idle_in_transaction_session_timeout
        "25006",  // read_only_sql_transaction: a standby, during a fail-over
    };
    return std::find(std::begin(kTransient), std::end(kTransient), state) != std::end(kTransient)
               ? PgFailure::transient
               : PgFailure::fatal;
}

std::int64_t PgResult::integer(int row, int column) const {
    return std::stoll(text(row, column));
}

int PgResult::changed() const {
    const char* count = PQcmdTuples(result_.get());
    return count[0] == '\0' ? 0 : std::stoi(count);
}

PgConnection::PgConnection(const std::string& uri) {
    // Keywords before dbname are defaults that the URI's own parameters override.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : kConnectionDefaults) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
    keywords.insert(keywords.end(), {"dbname", nullptr});
    values.insert(values.end(), {uri.c_str(), nullptr});
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
        const std::string message =
            connection_ != nullptr ? PQerrorMessage(connection_) : "out of memory";
        PQfinish(connection_);
        connection_ = nullptr;
        throw storageUnavailable("cannot connect to PostgreSQL: " + message);
    }
    try {
        exec(kSessionSettings);
    } catch (...) {
        PQfinish(connection_);
        throw;
    }
}

PgConnection::~PgConnection() {
    PQfinish(connection_);
}

bool PgConnection::broken() const {
    return PQstatus(connection_) != CONNECTION_OK;
}

bool PgConnection::idle() const {
    return PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

PgResult PgConnection::exec(const std::string& sql) {
    return check(awaitResult(PQsendQuery(connection_, sql.c_str()), sql), sql);
}

void PgConnection::prepare(const std::string& name, const std::string& sql) {
    check(awaitResult(PQsendPrepare(connection_, name.c_str(), sql.c_str(), 0, nullptr), sql), sql);
}

PgResult PgConnection::run(const std::string& preparedName, const std::vector<PgParam>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params) {
        values.push_back(param ? param->c_str() : nullptr);
    }
    const int sent =
        PQsendQueryPrepared(connection_, preparedName.c_str(), static_cast<int>(values.size()),
                            values.data(), nullptr, nullptr, 0);
    return check(awaitResult(sent, preparedName), preparedName);
}

PGresult* PgConnection::awaitResult(int sent, const std::string& what) {
    if (sent == 0) {
        return nullptr;  // not sent: check() reports the connection's error
    }
    const auto deadline = std::chrono::steady_clock::now() + kReplyLimit;
    // Several statements in one text give a result each; after a failure none follow.
    PGresult* last = nullptr;
    while (true) {
        while (PQisBusy(connection_) != 0) {
            if (!waitReadable(connection_, deadline)) {
                PQclear(last);
                // Mid-statement, the connection cannot be used again: broken() from now on.
                PQfinish(connection_);
                connection_ = nullptr;
                timedOut_ = true;
                throw storageUnavailable(what + ": no reply from PostgreSQL within " +
                                         std::to_string(kReplyLimit.count()) + " s");
            }
            if (PQconsumeInput(connection_) == 0) {
                break;  // the connection failed: the next result says so
            }
        }
        PGresult* next = PQgetResult(connection_);
        if (next == nullptr) {
            return last;
        }
        PQclear(last);
        last = next;
    }
}

PgResult PgConnection::check(PGresult* raw, const std::string& what) {
    PgResult result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (raw != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
        return result;
    }
    const char* field = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = field != nullptr ? field : "";
    const std::string cause = what + ": " + PQerrorMessage(connection_);
    // No SQLSTATE: the reply never came.
    if (broken() || state.empty()) {
        throw storageUnavailable(cause);
    }
    switch (classifySqlState(state)) {
        case PgFailure::transient:
            throw storageUnavailable(cause);
        case PgFailure::full:
            throw storageFull(cause);
        case PgFailure::fatal:
            break;
    }
    throw std::runtime_error(cause);
}

}  // namespace karvel::service::server
