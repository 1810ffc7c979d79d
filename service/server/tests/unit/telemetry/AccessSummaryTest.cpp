#include <gtest/gtest.h>

#include <chrono>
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
                   microseconds duration = microseconds(10)) {
    return AccessRecord{
        "127.0.0.1:5000", std::move(method), "/api/game/x", endpoint, status, 100, duration, {}};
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

TEST(AccessSummaryTest, OnlyAnsweredPollsAndPresenceAreCountedAndEveryOtherReplyKeepsItsLine) {
    struct Case {
        AccessRecord record;
        bool counted;
    };
    const Case cases[] = {
        {reply("GET", "/api/game/{id}", 200), true},
        {reply("GET", "/api/game/{id}", 404), false},
        {reply("GET", "/api/game/{id}", 429), false},
        {reply("GET", "/api/game/{id}", 503), false},
        {reply("POST", "/api/game/{id}", 200), false},
        {reply("GET", "/api/game/{id}/join", 200), false},
        {reply("GET", "/api/game/{id}/presence/{player}", 200), true},
        {reply("GET", "/api/game/{id}/presence/{player}", 403), false},
        {reply("GET", "/api/game/{id}/claim/{player}", 200), false},
        {reply("POST", "/api/game/{id}/move", 200), false},
        {reply("GET", "/api/status", 200), false},
    };
    Lines lines;
    AccessSummary summary(kNever, lines.sink());
    for (const Case& c : cases) {
        EXPECT_EQ(summary.absorb(c.record), c.counted)
            << c.record.method << ' ' << c.record.endpoint << ' ' << c.record.status;
    }
}

TEST(AccessSummaryTest, EachPeriodWritesOneLineWithCountBytesAndLatency) {
    Lines lines;
    AccessSummary summary(kNever, lines.sink());
    for (const int us : {10, 20, 60}) {
        ASSERT_TRUE(summary.absorb(reply("GET", "/api/game/{id}", 200, microseconds(us))));
    }
    summary.flush();
    summary.flush();  // nothing counted since: no line
    ASSERT_EQ(lines.written.size(), 1U);
    const std::regex expected(
        "^[0-9T:Z-]{20} summary \"GET /api/game/\\{id\\}\" 200 requests=3 bytes=300 mean=30us "
        "max=60us\n$");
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
        summary.absorb(reply("GET", "/api/game/{id}", 200));
        auto line = first.get_future();
        ASSERT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_NE(line.get().find("requests=1 "), std::string::npos);
    }
    Lines lines;
    {
        AccessSummary summary(kNever, lines.sink());
        summary.absorb(reply("GET", "/api/game/{id}", 200));
    }
    ASSERT_EQ(lines.written.size(), 1U);
    EXPECT_NE(lines.written[0].find("requests=1 "), std::string::npos);
}

}  // namespace
}  // namespace karvel::service::server
