// The metrics listener's counters follow the requests the service answers.
#include <chrono>
#include <regex>
#include <thread>

#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

class MetricsTest : public ServiceFixture {
protected:
    // With create-burst 1, the second create in a test is refused with 429.
    void SetUp() override { start({"--metrics", "0", "--create-burst", "1", "--threads", "2"}); }

    // The value of one sample, e.g. `karvel_requests_total{endpoint="/api/status",status="200"}`;
    // -1 when the scrape does not hold it.
    double sample(const std::string& series) const {
        // Each call takes a fresh scrape over plain HTTP.
        const std::string text = plainHttpGet(service_->metricsPort(), "/metrics");
        // The leading newline and trailing space match only a whole series name at the start of a
        // line; the offset series.size() + 2 skips both, and stod stops at the end of the number.
        const std::size_t at = text.find("\n" + series + " ");
        return at == std::string::npos ? -1 : std::stod(text.substr(at + series.size() + 2));
    }
};

TEST_F(MetricsTest, CountersMoveWithRequestsAndIdsStayOutOfLabels) {
    ASSERT_NE(service_->metricsPort(), 0) << service_->log();
    const std::string status = R"(karvel_requests_total{endpoint="/api/status",status="200"})";
    const std::string polls404 = R"(karvel_requests_total{endpoint="/api/game/{id}",status="404"})";
    const std::string limited = "karvel_rate_limited_total";
    const std::string statusTimes = R"(karvel_request_seconds_count{endpoint="/api/status"})";

    EXPECT_EQ(service_->client().get("/api/status").status, 200);
    // Later checks compare against this baseline, not against absolute counts.
    const double statusBefore = sample(status);
    EXPECT_GE(statusBefore, 1);
    // The counter is present at 0, not absent (-1), before any refusal.
    EXPECT_EQ(sample(limited), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(service_->client().get("/api/status").status, 200);
    }
    EXPECT_EQ(get("0b6e1a1c-3d36-4e2e-9c51-34b1b1e2a0f1").status, 404);
    create(1);
    EXPECT_EQ(service_->client().post("/api/create", R"({"startingAs":1})").status, 429);

    // Exactly +3, so the scrapes themselves are expected not to count under /api/status.
    EXPECT_EQ(sample(status), statusBefore + 3);
    EXPECT_EQ(sample(statusTimes), statusBefore + 3);
    EXPECT_EQ(sample(polls404), 1);
    EXPECT_EQ(sample(limited), 1);
    EXPECT_GE(sample("karvel_open_connections"), 0);
    EXPECT_EQ(sample("karvel_queued_requests"), 0);
    const std::string text = plainHttpGet(service_->metricsPort(), "/metrics");
    // The id must not appear anywhere in the scrape, not even as a label value.
    EXPECT_EQ(text.find("0b6e1a1c"), std::string::npos) << "a game id became a label";
}

// The purge pass at start reports what it deleted and the games left in each state.
TEST_F(MetricsTest, StartUpPurgeReportsGamesByState) {
    const std::string waiting = R"(karvel_games{state="0"})";
    // Polls for up to 100 × 50 ms = 5 s, while the gauge is still absent (-1), until the start-up
    // purge has published it.
    for (int attempt = 0; attempt < 100 && sample(waiting) < 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(sample(waiting), 0) << service_->log();
    EXPECT_EQ(sample(R"(karvel_games{state="1"})"), 0);
    EXPECT_EQ(sample(R"(karvel_games{state="2"})"), 0);
    EXPECT_EQ(sample("karvel_purged_games_total"), 0);
}

}  // namespace
}  // namespace karvel::service::server::testing
