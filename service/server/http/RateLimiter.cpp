#include "RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace karvel::service::server {

RateLimiter::RateLimiter(RateLimit limit, std::size_t tableLimit)
    : limit_(limit), tableLimit_(tableLimit) {}

double RateLimiter::refilled(const Bucket& bucket, Clock::time_point now) const {
    const double minutes =
        std::chrono::duration<double, std::ratio<60>>(now - bucket.updated).count();
    return std::min(limit_.burst, bucket.tokens + std::max(minutes, 0.0) * limit_.perMinute);
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
    std::erase_if(buckets_,
                  [&](const auto& entry) { return refilled(entry.second, now) >= limit_.burst; });
}

std::chrono::seconds RateLimiter::take(const std::string& address, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    auto found = buckets_.find(address);
    if (found == buckets_.end()) {
        if (buckets_.size() >= tableLimit_) {
            forgetFullBuckets(now);
        }
        if (buckets_.size() >= tableLimit_) {
            // Still full: someone is spreading requests over many addresses; one of them gets
            // a fresh bucket sooner than it should rather than the table growing.
            buckets_.erase(buckets_.begin());
        }
        found = buckets_.emplace(address, Bucket{limit_.burst, now}).first;
    }
    Bucket& bucket = found->second;
    bucket.tokens = refilled(bucket, now);
    bucket.updated = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return std::chrono::seconds(0);
    }
    const double secondsToToken = (1 - bucket.tokens) * 60 / limit_.perMinute;
    return std::chrono::seconds(std::max<long long>(1, std::llround(std::ceil(secondsToToken))));
}

}  // namespace karvel::service::server
