#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "AccessSummary.h"

namespace karvel::service::server {
namespace {

using std::chrono::microseconds;

AccessRecord reply(std::string method, std::string_view endpoint, int status,
                   microseconds duration = microseconds(10), std::string_view client = "127.0.0.1",
                   bool shed = false) {
    return AccessRecord{"127.0.0.1:5000", std::move(method),
                        "/api/game/x",    endpoint,
                        status,           100,
                        duration,         {},
                        client,           shed};
}

AccessRecord refusal(std::string_view client, std::string_view endpoint = "/api/game/{id}") {
    return reply("GET", endpoint, 429, microseconds(10), client, true);
}

// The lines written, taken as they come.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> written;
    AccessSummary::Write sink() {
        return [this](std::string_view line) {
            const std::lock_guard locked(mutex);
            written.emplace_back(line);
        };
    }
};

constexpr auto kNever = std::chrono::hours(24);
// The second the lines are stamped with.
constexpr std::time_t kSecond = 1767322800;

TEST(AccessSummaryTest, PollsAndPresenceAreCountedFaultsWrittenAndTheRestWhileTheBudgetLasts) {
    struct Case {
        AccessRecord record;
        bool counted;
    };
    const Case cases[] = {
        {reply("GET", "/api/game/{id}", 200), true},  // a poll answered: never a line
        {reply("GET", "/api/game/{id}", 404), false},
        {reply("GET", "/api/game/{id}/presence/{player}", 200), true},  // nor presence
        {refusal("127.0.0.1"), false},
        {reply("POST", "/api/game/{id}/move", 200), false},
        {reply("GET", "/api/status", 200), false},
        {reply("GET", "/api/game/{id}", 503, microseconds(10), "127.0.0.1", true), false},
        // The address's five lines are spent: from now on only counted, but for faults.
        {refusal("127.0.0.1"), true},
        {reply("GET", "/api/status", 200), true},
        {reply("GET", "/api/game/{id}", 503, microseconds(10), "127.0.0.1", true), true},
        {reply("POST", "/api/create", 500), false},
        {reply("GET", "/api/game/{id}", 503), false},  // the store out of reach, not shed
        {reply("GET", "/api/game/{id}", 507), false},
        {refusal("127.0.0.2"), false},  // another address has lines of its own
        {reply("POST", "/api/game/{id}", 200, microseconds(10), "127.0.0.2"), false},
        {reply("GET", "/api/game/{id}/join", 200, microseconds(10), "127.0.0.2"), false},
        {reply("GET", "/api/game/{id}/presence/{player}", 403, microseconds(10), "127.0.0.2"),
         false},
        {reply("GET", "/api/game/{id}/claim/{player}", 200, microseconds(10), "127.0.0.2"), false},
    };
    Lines lines;
    AccessSummary summary(kNever, lines.sink());
    for (const Case& c : cases) {
        EXPECT_EQ(summary.absorb(c.record, kSecond), c.counted)
            << c.record.method << ' ' << c.record.endpoint << ' ' << c.record.status << " from "
            << c.record.client;
    }
    // The summary's period does not renew the budget; the next second does.
    summary.flush();
    EXPECT_TRUE(summary.absorb(refusal("127.0.0.1"), kSecond));
    EXPECT_FALSE(summary.absorb(refusal("127.0.0.1"), kSecond + 1));
}

// However many addresses send, a second has kLinesPerPeriod lines of their own, then one line
// for each endpoint and status, up to kMaxTallies and one more for the rest.
TEST(AccessSummaryTest, AFloodFromManyAddressesWritesABoundedNumberOfLines) {
    Lines lines;
    AccessSummary summary(kNever, lines.sink());
    std::int64_t ownLines = 0;
    const std::int64_t addresses = 3 * AccessSummary::kLinesPerPeriod;
    static const std::string kEndpoints[] = {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"};
    for (std::int64_t i = 0; i < addresses; ++i) {
        const std::string client =
            "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        for (int status = 400; status < 410; ++status) {
            for (const std::string& endpoint : kEndpoints) {
                ownLines += summary.absorb(reply("GET", endpoint, status, microseconds(10), client,
                                                 status == 429),
                                           kSecond)
                                ? 0
                                : 1;
            }
        }
    }
    summary.flush();
    EXPECT_EQ(ownLines, AccessSummary::kLinesPerPeriod);
    EXPECT_EQ(lines.written.size(), AccessSummary::kMaxTallies + 1);
    EXPECT_EQ(std::count_if(lines.written.begin(), lines.written.end(),
                            [](const std::string& line) {
                                return line.find("summary \"- -\" any requests=") !=
                                       std::string::npos;
                            }),
              1);
}

// The summary of refusals names the address that sent the most of them.
TEST(AccessSummaryTest, TheSummaryNamesTheBusiestAddress) {
    Lines lines;
    AccessSummary summary(kNever, lines.sink());
    for (int i = 0; i < 30; ++i) {
        summary.absorb(refusal("2001:db8:1:2::/64"), kSecond);
        summary.absorb(refusal("2001:db8:1:2::/64"), kSecond);
        if (i % 3 == 0) {
            summary.absorb(refusal("192.0.2." + std::to_string(i)), kSecond);  // each once
        }
        summary.absorb(refusal("192.0.2.200"), kSecond);
    }
    for (int i = 0; i < 20; ++i) {
        summary.absorb(refusal("192.0.2.200", "/api/create"), kSecond);
    }
    summary.flush();
    ASSERT_EQ(lines.written.size(), 2U);
    // Five of each address's were written on their own lines.
    EXPECT_NE(lines.written[0].find("\"GET /api/create\" 429 requests=20 "), std::string::npos)
        << lines.written[0];
    EXPECT_NE(lines.written[1].find("\"GET /api/game/{id}\" 429 requests=80 "), std::string::npos)
        << lines.written[1];
    EXPECT_NE(lines.written[1].find(" busiest=2001:db8:1:2::/64 (55)\n"), std::string::npos)
        << lines.written[1];
}

TEST(AccessSummaryTest, EachPeriodWritesOneLineWithCountBytesAndLatency) {
    Lines lines;
    AccessSummary summary(kNever, lines.sink());
    for (const int us : {10, 20, 60}) {
        ASSERT_TRUE(summary.absorb(reply("GET", "/api/game/{id}", 200, microseconds(us)), kSecond));
    }
    summary.flush();
    summary.flush();  // nothing counted since: no line
    ASSERT_EQ(lines.written.size(), 1U);
    const std::regex expected(
        "^[0-9T:Z-]{20} summary \"GET /api/game/\\{id\\}\" 200 requests=3 bytes=300 mean=30us "
        "max=60us busiest=127.0.0.1 \\(3\\)\n$");
    EXPECT_TRUE(std::regex_match(lines.written[0], expected)) << lines.written[0];
}

// Lines come by themselves once a period, and what is counted at the end is not lost.
TEST(AccessSummaryTest, LinesAreWrittenEachPeriodAndAtTheEnd) {
    std::promise<std::string> first;
    bool told = false;
    {
        AccessSummary summary(std::chrono::milliseconds(10), [&](std::string_view line) {
            if (!std::exchange(told, true)) {
                first.set_value(std::string(line));
            }
        });
        summary.absorb(reply("GET", "/api/game/{id}", 200), kSecond);
        auto line = first.get_future();
        ASSERT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_NE(line.get().find("requests=1 "), std::string::npos);
    }
    Lines lines;
    {
        AccessSummary summary(kNever, lines.sink());
        summary.absorb(reply("GET", "/api/game/{id}", 200), kSecond);
    }
    ASSERT_EQ(lines.written.size(), 1U);
    EXPECT_NE(lines.written[0].find("requests=1 "), std::string::npos);
}

}  // namespace
}  // namespace karvel::service::server
