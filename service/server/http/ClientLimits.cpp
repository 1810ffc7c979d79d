// The allowances of each client, in tiers for IPv6: which buckets a request draws on.
#include "ClientLimits.h"

namespace karvel::service::server {
namespace {

// With the default factor of 16, the request allowance of 1200 per minute with a burst of 60
// becomes 19200 with a burst of 960 for a /48.
RateLimit scaled(RateLimit limit, double factor) {
    return {limit.perMinute * factor, limit.burst * factor};
}

}  // namespace

ClientLimits::Tiered::Tiered(RateLimit limit, double siteFactor)
    : addresses_(limit), sites_(scaled(limit, siteFactor)) {}

std::chrono::seconds ClientLimits::Tiered::take(const ClientKeys& client,
                                                RateLimiter::Clock::time_point now) {
    const std::chrono::seconds wait = addresses_.take(client.address, now);
    // The site is drawn on only when the /64 itself allows the request. IPv4 clients have no site
    // key and stop at the address tier.
    if (wait.count() > 0 || client.site.empty()) {
        return wait;
    }
    return sites_.take(client.site, now);
}

ClientLimits::ClientLimits(const ClientAllowances& allowances)
    : requests_(allowances.requests, allowances.ipv6SiteFactor),
      polls_(allowances.polls, allowances.ipv6SiteFactor),
      costly_(allowances.costly, allowances.ipv6SiteFactor) {}

std::chrono::seconds ClientLimits::take(Allowance allowance, const ClientKeys& client,
                                        RateLimiter::Clock::time_point now) {
    switch (allowance) {
        case Allowance::poll:
            return polls_.take(client, now);
        case Allowance::costly:
            // A costly request must pass the common allowance first. It is then also counted
            // against the costly one.
            if (const std::chrono::seconds wait = requests_.take(client, now); wait.count() > 0) {
                return wait;
            }
            return costly_.take(client, now);
        case Allowance::common:
            break;
    }
    return requests_.take(client, now);
}

}  // namespace karvel::service::server
