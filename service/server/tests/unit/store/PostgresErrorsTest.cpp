/*
 * Checks that classifySqlState sorts PostgreSQL SQLSTATE codes into three outcomes: transient for
 * failures that may pass on a retry (timeouts, lost connections, serialization conflicts,
 * deadlocks, a read-only standby), full for a full disk, and fatal for everything else.
 */
#include <gtest/gtest.h>

#include "postgres/Postgres.h"

namespace karvel::service::server {
namespace {

TEST(PostgresErrorsTest, TransientFailuresAreToldFromFaults) {
    struct Case {
        const char* state;
        PgFailure expected;
    };
    // Each row pairs a code with its expected outcome. The last rows check that an internal error,
    // and a state too short to be a real code, are treated as fatal.
    const Case cases[] = {
        {"55P03", PgFailure::transient},  // lock_timeout
        {"57014", PgFailure::transient},  // statement_timeout
        {"57P01", PgFailure::transient},  // admin_shutdown
        {"57P03", PgFailure::transient},  // cannot_connect_now: starting up
        {"08006", PgFailure::transient},  // connection_failure
        {"08000", PgFailure::transient}, {"40001", PgFailure::transient},  // serialization_failure
        {"40P01", PgFailure::transient},                                   // deadlock_detected
        {"53300", PgFailure::transient},                                   // too_many_connections
        {"53200", PgFailure::transient},                                   // out_of_memory
        {"25006", PgFailure::transient},  // read-only: a standby after a fail-over
        {"53100", PgFailure::full},       // disk_full
        {"57P04", PgFailure::fatal},      // database_dropped
        {"40002", PgFailure::fatal},      // integrity_constraint_violation
        {"23505", PgFailure::fatal},      // unique_violation
        {"42P01", PgFailure::fatal},      // undefined_table
        {"55000", PgFailure::fatal},      // object_not_in_prerequisite_state
        {"XX000", PgFailure::fatal},     {"0", PgFailure::fatal},
    };
    for (const Case& c : cases) {
        // Streaming the state into the message names the code behind any failed row, since the
        // loop shares one assertion.
        EXPECT_EQ(classifySqlState(c.state), c.expected) << c.state;
    }
}

}  // namespace
}  // namespace karvel::service::server
