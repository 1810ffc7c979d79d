#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace karvel::service::server {

struct RateLimit {
    double perMinute = 60;  // tokens added per minute
    double burst = 60;      // most tokens a client can hold
};

// A token bucket per client address: each request takes one token; an empty bucket refuses.
// Buckets that have refilled completely carry no information and are dropped when the table
// grows, so a flood of addresses cannot grow it without bound.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(RateLimit limit, std::size_t tableLimit = 100'000);

    // Zero when the request may go ahead, else how long until the bucket holds a token.
    std::chrono::seconds take(const std::string& address, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    double refilled(const Bucket& bucket, Clock::time_point now) const;
    void forgetFullBuckets(Clock::time_point now);

    const RateLimit limit_;
    const std::size_t tableLimit_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace karvel::service::server
