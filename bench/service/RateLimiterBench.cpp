// The cost of a request from an address the rate limiter has not seen, with its table at the
// bound: each such request takes the place of the least recently used bucket.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RateLimiter.h"

namespace {

using karvel::service::server::RateLimit;
using karvel::service::server::RateLimiter;

constexpr std::size_t kTableLimit = 100'000;  // the service's bound

// Four times the table's bound: an address comes round again long after its bucket was taken.
std::vector<std::string> addresses() {
    std::vector<std::string> made;
    made.reserve(4 * kTableLimit);
    for (std::size_t i = 0; i < 4 * kTableLimit; ++i) {
        made.push_back("10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) +
                       "." + std::to_string(i & 255));
    }
    return made;
}

void newAddressInAFullTable(benchmark::State& state) {
    static const std::vector<std::string> all = addresses();
    RateLimiter limiter(RateLimit{60, 60}, kTableLimit);
    const RateLimiter::Clock::time_point now = RateLimiter::Clock::now();
    for (std::size_t i = 0; i < kTableLimit; ++i) {
        limiter.take(all[i], now);  // full before the clock starts
    }
    std::size_t next = kTableLimit;
    for (auto _ : state) {
        benchmark::DoNotOptimize(limiter.take(all[next], now));
        next = next + 1 == all.size() ? 0 : next + 1;
    }
}
BENCHMARK(newAddressInAFullTable);

void knownAddress(benchmark::State& state) {
    static const std::vector<std::string> all = addresses();
    RateLimiter limiter(RateLimit{60, 60}, kTableLimit);
    const RateLimiter::Clock::time_point now = RateLimiter::Clock::now();
    for (std::size_t i = 0; i < kTableLimit; ++i) {
        limiter.take(all[i], now);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(limiter.take(all[next], now));
        next = next + 1 == kTableLimit ? 0 : next + 1;
    }
}
BENCHMARK(knownAddress);

}  // namespace

BENCHMARK_MAIN();
