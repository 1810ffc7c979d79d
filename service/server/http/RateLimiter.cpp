/*
 * Keeps one token bucket per key. take() holds the mutex for the whole call, gets the key's bucket
 * from bucketFor(), which keeps the recency list and its index in step, then tops it up with
 * refilled() and either spends a token or works out the wait. The constructor raises a table limit
 * of zero to one, so a full table always has a last bucket to reuse.
 */
#include "RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace karvel::service::server {

RateLimiter::RateLimiter(RateLimit limit, std::size_t tableLimit)
    : limit_(limit), tableLimit_(std::max<std::size_t>(tableLimit, 1)) {}

double RateLimiter::refilled(const Bucket& bucket, Clock::time_point now) const {
    // Elapsed time in minutes as a fraction. A clock reading earlier than the bucket's is treated
    // as zero. For example, 0.5 tokens, 60 per minute and 30 s elapsed give 0.5 + 0.5 * 60 = 30.5,
    // capped at burst.
    const double minutes =
        std::chrono::duration<double, std::ratio<60>>(now - bucket.updated).count();
    return std::min(limit_.burst, bucket.tokens + std::max(minutes, 0.0) * limit_.perMinute);
}

// The key's bucket, now the most recently used.
RateLimiter::Bucket& RateLimiter::bucketFor(const std::string& key, Clock::time_point now) {
    if (const auto found = index_.find(key); found != index_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return order_.front();
    }
    if (order_.size() < tableLimit_) {
        order_.push_front(Bucket{key, limit_.burst, now});
    } else {
        // The least recently used bucket and its index entry are reused as they are: no
        // allocation once the table is full.
        auto node = index_.extract(order_.back().key);
        // Splicing moves the node without copying it, so its iterator stays valid. The key was
        // taken out of the index above, before this bucket is overwritten.
        order_.splice(order_.begin(), order_, std::prev(order_.end()));
        order_.front() = Bucket{key, limit_.burst, now};
        node.key() = key;
        node.mapped() = order_.begin();
        index_.insert(std::move(node));
        return order_.front();
    }
    index_.emplace(key, order_.begin());
    return order_.front();
}

std::chrono::seconds RateLimiter::take(const std::string& key, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    Bucket& bucket = bucketFor(key, now);
    bucket.tokens = refilled(bucket, now);
    // The next refill counts from this call, so the same time is never credited twice.
    bucket.updated = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return std::chrono::seconds(0);
    }
    // For example, 0.25 tokens at 60 per minute gives 0.75 * 60 / 60 = 0.75 s, rounded up to 1 s.
    // The floor of one second keeps a refusal from ever returning zero, which means "go ahead".
    const double secondsToToken = (1 - bucket.tokens) * 60 / limit_.perMinute;
    return std::chrono::seconds(std::max<long long>(1, std::llround(std::ceil(secondsToToken))));
}

}  // namespace karvel::service::server
