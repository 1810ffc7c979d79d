#pragma once

#include <chrono>
#include <string>

#include "HttpMessage.h"
#include "RateLimiter.h"

namespace karvel::service::server {

// The allowances of one client address, per second (requests) or per minute (costly ones).
struct ClientAllowances {
    RateLimit requests{20 * 60, 60};
    RateLimit polls{300 * 60, 300};
    RateLimit costly{60, 60};
    // An IPv6 /48 may make this many times what one of its /64s may, in each allowance.
    double ipv6SiteFactor = 16;
};

// Who a request is counted under: see addressLimitKey and addressSiteKey.
struct ClientKeys {
    const std::string& address;
    const std::string& site;  // empty for IPv4
};

// The token buckets of every client, in two tiers for IPv6: each /64 has its allowances, and
// each /48 a larger share of its own that all its /64s draw on together.
class ClientLimits {
public:
    explicit ClientLimits(const ClientAllowances& allowances);

    // Zero when the request may go ahead, else the seconds to wait.
    std::chrono::seconds take(Allowance allowance, const ClientKeys& client,
                              RateLimiter::Clock::time_point now = RateLimiter::Clock::now());

private:
    class Tiered {
    public:
        Tiered(RateLimit limit, double siteFactor);
        std::chrono::seconds take(const ClientKeys& client, RateLimiter::Clock::time_point now);

    private:
        RateLimiter addresses_;
        RateLimiter sites_;
    };

    Tiered requests_;
    Tiered polls_;
    Tiered costly_;
};

}  // namespace karvel::service::server
