#include "Postgres.h"

#include <stdexcept>

#include "StorageFailure.h"

namespace karvel::service::server {
namespace {

// A dead server must not hold a request for long; the URI may ask for another limit.
constexpr const char* kConnectTimeoutSeconds = "3";
// A statement stuck behind a lock or a stalled server gives up and the request gets 503.
constexpr const char* kSessionSettings =
    "SET statement_timeout = '5s'; SET lock_timeout = '5s'; SET client_min_messages = warning";

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::int64_t PgResult::integer(int row, int column) const {
    return std::stoll(text(row, column));
}

int PgResult::changed() const {
    const char* count = PQcmdTuples(result_.get());
    return count[0] == '\0' ? 0 : std::stoi(count);
}

PgConnection::PgConnection(const std::string& uri) {
    // Keywords before dbname are defaults that the URI's own parameters override.
    const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* const values[] = {kConnectTimeoutSeconds, "karvel-service", uri.c_str(), nullptr};
    connection_ = PQconnectdbParams(keywords, values, 1);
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
    return check(PQexec(connection_, sql.c_str()), sql);
}

void PgConnection::prepare(const std::string& name, const std::string& sql) {
    check(PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr), sql);
}

PgResult PgConnection::run(const std::string& preparedName, const std::vector<PgParam>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params) {
        values.push_back(param ? param->c_str() : nullptr);
    }
    return check(PQexecPrepared(connection_, preparedName.c_str(), static_cast<int>(values.size()),
                                values.data(), nullptr, nullptr, 0),
                 preparedName);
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
    // 08: connection lost; 57P: the server shutting down or starting; 57014: a time-out;
    // 40: serialisation failure or deadlock, worth a retry.
    if (broken() || state.empty() || startsWith(state, "08") || startsWith(state, "57") ||
        startsWith(state, "40")) {
        throw storageUnavailable(cause);
    }
    if (startsWith(state, "53")) {  // insufficient resources: disk full, out of memory
        throw storageFull(cause);
    }
    throw std::runtime_error(cause);
}

}  // namespace karvel::service::server
