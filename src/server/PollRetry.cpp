/*
 * Decides whether a failed poll is waited out; if so, it waits once and returns without polling
 * again.
 */
#include "server/PollRetry.h"

#include <algorithm>

namespace karvel::server {

std::optional<std::chrono::seconds> pollRetryWait(const browser::api::Error& failure) {
    const bool refusedForNow = failure.status == 429 || failure.status == 503;
    if (!refusedForNow || !failure.retryAfter || *failure.retryAfter > kLongestPollWait) {
        return std::nullopt;
    }
    // A Retry-After of 0 becomes 1 second, 30 stays 30, and 31 gives nullopt.
    return std::max(*failure.retryAfter, std::chrono::seconds(1));
}

void pollPatiently(const std::function<void()>& poll, const std::function<void(int)>& sleep) {
    try {
        poll();
    } catch (const browser::api::Error& failure) {
        const std::optional<std::chrono::seconds> wait = pollRetryWait(failure);
        if (!wait) {
            // Rethrows the original failure with its type and status.
            throw;
        }
        sleep(static_cast<int>(wait->count()));
    }
}

}  // namespace karvel::server
