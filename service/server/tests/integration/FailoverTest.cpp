// Two service instances behind HAProxy on a PostgreSQL primary with a synchronous standby, kept by
// pg_auto_failover (scripts/lib/ha-postgres): the primary is lost while games are played, the
// monitor promotes the standby, play goes on and no acknowledged reply is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Balancer.h"
#include "FailoverDrill.h"
#include "PostgresServer.h"
#include "ServiceProcess.h"

namespace karvel::service::server::testing {
namespace {

// Runs scripts/lib/ha-postgres; its standard output, or nullopt if it failed.
std::optional<std::string> haPostgres(const std::string& command, const TempDir& dir) {
    const std::string line =
        std::string(KARVEL_HA_POSTGRES) + " " + command + " '" + dir.path().string() + "'";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        output += chunk.data();
    }
    if (::pclose(pipe) != 0) {
        return std::nullopt;
    }
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

class FailoverTest : public ::testing::Test {
protected:
    // The database takes a minute to make: one for every drill of the suite.
    static void SetUpTestSuite() {
        database_ = std::make_unique<TempDir>();
        const std::optional<std::string> uri = haPostgres("start", *database_);
        ASSERT_TRUE(uri.has_value()) << "see the logs in " << database_->path();
        uri_ = *uri;
    }
    static void TearDownTestSuite() {
        haPostgres("stop", *database_);
        database_.reset();
    }

    void SetUp() override {
        ASSERT_FALSE(uri_.empty());
        for (auto& instance : instances_) {
            instance = std::make_unique<ServiceProcess>(
                dir_.path(), std::vector<std::string>{"--db", uri_, "--timeout", "10", "--threads",
                                                      "2", "--proxy-from", "127.0.0.1/32"});
        }
        balancer_ = std::make_unique<Balancer>(
            dir_.path(), std::vector<unsigned short>{instances_[0]->port(), instances_[1]->port()});
    }

    // The drill with `fault` (a command of scripts/lib/ha-postgres), then the lost server
    // brought back as the new primary's standby for the next drill.
    void drill(const std::string& fault) {
        DrillOptions options;
        options.port = balancer_->port();
        options.caFile = testCerts().caFile;
        options.databaseUri = uri_;
        const DrillReport report =
            runFailoverDrill(options, [&] { EXPECT_TRUE(haPostgres(fault, *database_)) << fault; });
        EXPECT_TRUE(report.passed()) << report.summary();
        EXPECT_EQ(report.lost, 0) << report.summary();
        EXPECT_GE(report.secondsToFirstMove, 0) << report.summary();
        EXPECT_EQ(report.refusals.count(500), 0U) << report.summary();
        std::cout << "[ drill " << fault << " ]\n" << report.summary();
        // The standby was promoted by the monitor, not by the test.
        EXPECT_TRUE(haPostgres("wait-promoted", *database_));
        EXPECT_TRUE(haPostgres("heal", *database_)) << "see the logs in " << database_->path();
    }

    static std::unique_ptr<TempDir> database_;
    static std::string uri_;
    TempDir dir_;
    std::unique_ptr<ServiceProcess> instances_[2];
    std::unique_ptr<Balancer> balancer_;
};

std::unique_ptr<TempDir> FailoverTest::database_;
std::string FailoverTest::uri_;

TEST_F(FailoverTest, ThePrimaryKilledThreeTimesInARowLosesNoAcknowledgedMove) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        drill("kill");
    }
}

TEST_F(FailoverTest, ThePrimaryStoppedCleanlyLosesNoAcknowledgedMove) {
    drill("halt");
}

// Its packets dropped, the server closes nothing: the service's keepalive and user time-out must
// notice. Dropping packets takes nftables and the right to use it.
TEST_F(FailoverTest, ThePrimaryCutOffTheNetworkLosesNoAcknowledgedMove) {
    if (::geteuid() != 0 || std::system("nft list tables >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "nftables cannot be used here";
    }
    drill("cut");
}

}  // namespace
}  // namespace karvel::service::server::testing
