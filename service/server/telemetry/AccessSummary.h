#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "AccessRecord.h"

namespace karvel::service::server {

// Polls are most of the traffic: a line for each would pass journald's default rate limit
// (10000 lines in 30 s) at a few hundred players, and journald then drops fault lines with the
// rest. So 200 replies to the endpoints in kSummarisedEndpoints are counted instead, and once a
// period each endpoint with any gets one line, e.g.
// `2026-01-02T03:04:05Z summary "GET /api/game/{id}" 200 requests=1234 bytes=456789
// mean=42us max=900us`. Every other reply keeps its own line.
class AccessSummary {
public:
    using Write = std::function<void(std::string_view line)>;

    // Writes through `write` (the log by default) every `period`, from a thread of its own.
    explicit AccessSummary(std::chrono::milliseconds period = std::chrono::seconds(1),
                           Write write = {});
    // Writes what is counted still.
    ~AccessSummary();
    AccessSummary(const AccessSummary&) = delete;
    AccessSummary& operator=(const AccessSummary&) = delete;

    // Counts `record` when it is summarised, and then gives true: it needs no line of its own.
    bool absorb(const AccessRecord& record);
    // Writes a line for each endpoint counted since the last, and starts counting anew.
    void flush();

private:
    struct Tally {
        std::int64_t requests = 0;
        std::int64_t bytes = 0;
        std::chrono::microseconds total{0};
        std::chrono::microseconds longest{0};
    };

    Write write_;
    std::mutex mutex_;
    std::vector<Tally> tallies_;  // one for each summarised endpoint, in the table's order
    std::condition_variable_any tick_;
    std::jthread writer_;  // last: it stops before the rest is gone
};

}  // namespace karvel::service::server
