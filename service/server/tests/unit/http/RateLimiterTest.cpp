#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A new key in a full table takes the place of the bucket used least recently, whatever the
// order the keys came in or their place in the table.
TEST(RateLimiterTest, AFullTableForgetsTheLeastRecentlyUsedBucket) {
    struct Case {
        std::vector<std::string> used;  // in this order, each spending its one token
        std::string forgotten;          // when one more key comes
    };
    const Case cases[] = {
        {{"a", "b", "c"}, "a"},
        {{"a", "b", "c", "a"}, "b"},
        {{"a", "b", "c", "b", "a"}, "c"},
        {{"c", "b", "a", "c", "b"}, "a"},
    };
    for (const Case& c : cases) {
        RateLimiter limiter(RateLimit{1, 1}, 3);
        const Clock::time_point now = Clock::now();
        for (const std::string& key : c.used) {
            limiter.take(key, now);
        }
        EXPECT_EQ(limiter.take("new", now).count(), 0);
        // The others are still spent; the forgotten one, asked last, has a fresh bucket.
        for (const std::string key : {"a", "b", "c"}) {
            if (key != c.forgotten) {
                EXPECT_GT(limiter.take(key, now).count(), 0)
                    << key << " after " << testing::PrintToString(c.used);
            }
        }
        EXPECT_EQ(limiter.take(c.forgotten, now).count(), 0)
            << c.forgotten << " after " << testing::PrintToString(c.used);
    }
}

}  // namespace
}  // namespace karvel::service::server
