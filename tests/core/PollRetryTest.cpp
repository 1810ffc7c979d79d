/*
 * Checks pollPatiently against scripted polls and a recording sleep. A poll that fails with 429 or
 * 503 and a retry-after no longer than kLongestPollWait ends in one sleep of that many seconds, at
 * least one, and no exception. Any other failure passes out at once without sleeping, and a poll
 * that succeeds runs once without sleeping.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "server/PollRetry.h"

namespace karvel::server {
namespace {

using std::chrono::seconds;

TEST(PollRetryTest, OnlyARefusalForNowWithABoundedRetryAfterIsWaitedOut) {
    struct Case {
        int status;
        std::optional<seconds> retryAfter;
        std::optional<int> slept;  // nullopt: the failure passes out
    };
    const Case cases[] = {
        {429, seconds(3), 3},
        {503, seconds(1), 1},
        {429, seconds(0), 1},  // "now" still waits a second: no tight loop
        {429, kLongestPollWait, static_cast<int>(kLongestPollWait.count())},
        {429, kLongestPollWait + seconds(1), std::nullopt},
        {429, std::nullopt, std::nullopt},  // no word of when: as out of reach
        {500, seconds(1), std::nullopt},
        {404, seconds(1), std::nullopt},
        {0, std::nullopt, std::nullopt},  // no connection
    };
    // Each case's poll always throws the same Error, so the single recorded sleep shows how long
    // the refusal was waited out.
    for (const Case& c : cases) {
        std::vector<int> sleeps;
        const auto poll = [&c] {
            throw browser::api::Error(c.status, "Http Error", "{}", c.retryAfter);
        };
        const auto sleep = [&sleeps](int s) { sleeps.push_back(s); };
        if (c.slept) {
            EXPECT_NO_THROW(pollPatiently(poll, sleep)) << c.status;
            EXPECT_EQ(sleeps, std::vector<int>{*c.slept}) << c.status;
        } else {
            EXPECT_THROW(pollPatiently(poll, sleep), browser::api::Error) << c.status;
            EXPECT_TRUE(sleeps.empty()) << c.status;
        }
    }
}

TEST(PollRetryTest, AnAnsweredPollNeitherSleepsNorRepeats) {
    int polls = 0;
    int sleeps = 0;
    pollPatiently([&polls] { ++polls; }, [&sleeps](int) { ++sleeps; });
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(sleeps, 0);
}

}  // namespace
}  // namespace karvel::server
