#include <gtest/gtest.h>

#include "RateLimiter.h"

namespace karvel::service::server {
namespace {

using namespace std::chrono_literals;
using Clock = RateLimiter::Clock;

TEST(RateLimiterTest, BucketsFillAtTheRateUpToTheBurstPerAddress) {
    struct Step {
        const char* address;
        Clock::duration after;   // since the start
        long long expectedWait;  // seconds; 0 lets the request go
    };
    // Six a minute (one per 10 s), bursts of two.
    const Step steps[] = {
        {"a", 0s, 0},   {"a", 0s, 0},   {"a", 0s, 10},    // burst spent: a token in 10 s
        {"b", 0s, 0},                                     // another address has its own bucket
        {"a", 4s, 6},                                     // refilling, not yet a whole token
        {"a", 10s, 0},  {"a", 10s, 10},                   // one token came back
        {"a", 300s, 0}, {"a", 300s, 0}, {"a", 300s, 10},  // a long pause refills only the burst
    };
    RateLimiter limiter(RateLimit{6, 2});
    const Clock::time_point start = Clock::now();
    for (const Step& step : steps) {
        EXPECT_EQ(limiter.take(step.address, start + step.after).count(), step.expectedWait)
            << step.address << " at "
            << std::chrono::duration_cast<std::chrono::seconds>(step.after).count();
    }
}

TEST(RateLimiterTest, AFullTableKeepsTheBucketsThatAreSpent) {
    RateLimiter limiter(RateLimit{1, 1}, 2);
    const Clock::time_point now = Clock::now();
    EXPECT_EQ(limiter.take("spent", now).count(), 0);
    EXPECT_EQ(limiter.take("other", now - 120s).count(), 0);  // full again by now
    EXPECT_EQ(limiter.take("new", now).count(), 0);           // forgets "other", not "spent"
    EXPECT_GT(limiter.take("spent", now).count(), 0);
}

}  // namespace
}  // namespace karvel::service::server
