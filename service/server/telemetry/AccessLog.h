#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "AccessRecord.h"

namespace karvel::service::server {

// One access-log line: UTC time, peer, method, target with ids masked, status ("closed" for a
// connection closed without a reply), body bytes and handling time, then for a 5xx or a
// closed connection its cause, e.g.
// `2026-01-02T03:04:05Z 127.0.0.1:5000 "GET /api/status" 200 15 42us`.
// Every byte outside printable ASCII, and the quote and backslash, is written as \xHH. `second`
// is the time written.
std::string formatAccessLine(const AccessRecord& record, std::time_t second);

// What one summary line tells of the requests to one endpoint with one status in one period.
struct AccessTotals {
    std::int64_t requests;
    std::int64_t bytes;
    std::chrono::microseconds mean;
    std::chrono::microseconds longest;
    std::string busiest;           // the client address that sent the most of them
    std::int64_t busiestRequests;  // at least this many
};

// A summary line (see AccessSummary), e.g. `2026-01-02T03:04:05Z summary "GET /api/game/{id}"
// 200 requests=1234 bytes=456789 mean=42us max=900us busiest=192.0.2.7 (1200)`. A status
// of 0 is written "closed" and one below it "any".
std::string formatSummaryLine(std::string_view method, std::string_view endpoint, int status,
                              const AccessTotals& totals);

// Hands the line, stamped with `second`, over to the log on standard error.
void writeAccessLine(const AccessRecord& record, std::time_t second);

// A line about the service itself (start and stop, reloads, purges, faults), escaped alike and
// with ids masked (see withIdsMasked), to
// standard error: `2026-01-02T03:04:05Z karvel-service purged 2 expired games`. Every event
// line of the service is written here.
void writeEventLine(std::string_view text);

// The text with every byte outside printable ASCII, and the quote and backslash, as \xHH.
std::string escapedForLog(std::string_view text);

}  // namespace karvel::service::server
