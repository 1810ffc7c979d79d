#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "AccessRecord.h"

namespace karvel::service::server {

// Keeps the log's line rate bounded whatever clients send, so that journald's rate limit
// (10000 lines in 30 s by default) never drops the lines about faults with a flood.
// - Polls answered 200 are most of the traffic and never get a line of their own.
// - Any other reply gets one while the budget of the second its line is stamped with lasts:
//   kLinesPerAddress for each client address, kLinesPerPeriod for all together. Past that, a
//   reply is only counted. The budget follows the clock's seconds, not the summary's period, so
//   that no second of the log holds more than that.
// - 5xx replies (but 503 for a full queue, which is shed load) always get their own line.
// Once a period, each endpoint and status with anything counted gets one line naming the
// busiest client address of the period, e.g. `2026-01-02T03:04:05Z summary "GET
// /api/game/{id}" 429 requests=1234 bytes=456789 mean=42us max=900us busiest=192.0.2.7 (1200)`;
// at most kMaxTallies of those, the rest on one line as `"- -" any`.
class AccessSummary {
public:
    using Write = std::function<void(std::string_view line)>;

    static constexpr std::int64_t kLinesPerAddress = 5;
    static constexpr std::int64_t kLinesPerPeriod = 200;
    static constexpr std::size_t kMaxTallies = 40;

    // Writes through `write` (the log by default) every `period`, from a thread of its own.
    explicit AccessSummary(std::chrono::milliseconds period = std::chrono::seconds(1),
                           Write write = {});
    // Writes what is counted still.
    ~AccessSummary();
    AccessSummary(const AccessSummary&) = delete;
    AccessSummary& operator=(const AccessSummary&) = delete;

    // Counts `record` when it gets no line of its own, and then gives true; `second` is the
    // time its line would be stamped with.
    bool absorb(const AccessRecord& record, std::time_t second);
    // Writes a line for each endpoint and status counted since the last, and starts anew.
    void flush();

private:
    // The addresses seen most, kept in a few counters (the space-saving sketch): an address
    // sending more than 1/kTracked of a tally's replies is sure to hold one, with its count.
    struct Busiest {
        static constexpr std::size_t kTracked = 8;
        struct Counter {
            std::string address;
            std::int64_t count;
            std::int64_t overcount;  // from the counter it took over
        };
        std::vector<Counter> counters;
        void add(std::string_view address);
        const Counter* top() const;
    };
    struct Tally {
        std::int64_t requests = 0;
        std::int64_t bytes = 0;
        std::chrono::microseconds total{0};
        std::chrono::microseconds longest{0};
        Busiest busiest;
    };
    // Method, endpoint and status; all of static lifetime or numbers.
    using Key = std::tuple<std::string_view, std::string_view, int>;

    void count(const AccessRecord& record);
    bool takeLine(std::string_view client, std::time_t second);

    Write write_;
    std::mutex mutex_;
    std::map<Key, Tally> tallies_;
    std::time_t budgetSecond_ = -1;
    std::int64_t linesLeft_ = kLinesPerPeriod;
    // Lines given in that second by address: at most kLinesPerPeriod entries.
    std::unordered_map<std::string, std::int64_t> linesByAddress_;
    std::condition_variable_any tick_;
    std::jthread writer_;  // last: it stops before the rest is gone
};

}  // namespace karvel::service::server
