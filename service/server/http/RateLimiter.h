#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace karvel::service::server {

struct RateLimit {
    double perMinute = 60;  // tokens added per minute
    double burst = 60;      // most tokens a client can hold
};

// A token bucket per client key: each request takes one token; an empty bucket refuses.
// The table holds at most `tableLimit` buckets, kept in the order they were last used: a new
// key in a full table takes the place of the least recently used bucket, which has refilled
// the longest, in constant time. A flood of keys can neither grow the table nor make a request
// wait for a scan of it.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(RateLimit limit, std::size_t tableLimit = 100'000);

    // Zero when the request may go ahead, else how long until the bucket holds a token.
    std::chrono::seconds take(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        std::string key;
        double tokens;
        Clock::time_point updated;
    };
    using Order = std::list<Bucket>;  // most recently used first

    double refilled(const Bucket& bucket, Clock::time_point now) const;
    Bucket& bucketFor(const std::string& key, Clock::time_point now);

    const RateLimit limit_;
    const std::size_t tableLimit_;
    std::mutex mutex_;
    Order order_;
    std::unordered_map<std::string, Order::iterator> index_;
};

}  // namespace karvel::service::server
