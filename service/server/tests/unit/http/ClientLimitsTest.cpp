#include <gtest/gtest.h>

#include <string>

#include "AddressRanges.h"
#include "ClientLimits.h"

namespace karvel::service::server {
namespace {

using Clock = RateLimiter::Clock;

// Requests let through before the first refusal, all at one instant.
int grantedAtOnce(ClientLimits& limits, Allowance allowance, const std::string& text,
                  Clock::time_point now) {
    const IpAddress address = *IpAddress::parse(text);
    const std::string key = addressLimitKey(address);
    const std::string site = addressSiteKey(address);
    int granted = 0;
    while (granted < 10'000 && limits.take(allowance, ClientKeys{key, site}, now).count() == 0) {
        ++granted;
    }
    return granted;
}

ClientAllowances smallAllowances() {
    ClientAllowances allowances;
    allowances.requests = {60, 10};
    allowances.polls = {600, 100};
    allowances.costly = {600, 3};
    allowances.ipv6SiteFactor = 4;
    return allowances;
}

// A client stepping through the /64s of its /48 gets the site's share, four bursts here, and
// no more; another /48 and IPv4 clients keep theirs.
TEST(ClientLimitsTest, TheSlash64sOfOneSlash48ShareTheSitesLargerAllowance) {
    ClientLimits limits(smallAllowances());
    const Clock::time_point now = Clock::now();
    int fromSite = 0;
    for (int block = 0; block < 8; ++block) {
        fromSite += grantedAtOnce(limits, Allowance::common,
                                  "2001:db8:7:" + std::to_string(block) + "::1", now);
    }
    EXPECT_EQ(fromSite, 40);
    EXPECT_EQ(grantedAtOnce(limits, Allowance::common, "2001:db8:8::1", now), 10);
    EXPECT_EQ(grantedAtOnce(limits, Allowance::common, "198.51.100.1", now), 10);
    EXPECT_EQ(grantedAtOnce(limits, Allowance::common, "198.51.100.2", now), 10);
}

TEST(ClientLimitsTest, EachAllowanceHasItsOwnBucketsAndCostlyRequestsDrawOnBoth) {
    ClientLimits limits(smallAllowances());
    const Clock::time_point now = Clock::now();
    // Polls draw on their own allowance only: the request allowance is untouched after them.
    EXPECT_EQ(grantedAtOnce(limits, Allowance::poll, "192.0.2.1", now), 100);
    EXPECT_EQ(grantedAtOnce(limits, Allowance::costly, "192.0.2.1", now), 3);
    // The three costly requests, and the refused fourth, took four of the ten request tokens.
    EXPECT_EQ(grantedAtOnce(limits, Allowance::common, "192.0.2.1", now), 6);
    // A second on, the costly bucket is full again but the request bucket holds one token.
    EXPECT_EQ(grantedAtOnce(limits, Allowance::costly, "192.0.2.1", now + std::chrono::seconds(1)),
              1);
}

}  // namespace
}  // namespace karvel::service::server
