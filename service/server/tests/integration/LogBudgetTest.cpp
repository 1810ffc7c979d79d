// A flood of refused requests from many addresses: the log keeps within its budget, every
// refusal is accounted for in the summaries, and the lines about the service itself still come.
#include <atomic>
#include <csignal>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AccessSummary.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kAddresses = 50;     // 127.0.0.2 and up
constexpr int kRequestsEach = 60;  // on one connection, all sent at once

class LogBudgetTest : public ServiceFixture {
protected:
    void SetUp() override {
        start({"--threads", "2", "--request-rate", "1", "--request-burst", "1"});
    }
};

// Requests on one kept-alive connection, the last asking to close it.
std::string pipelined(int count) {
    std::string requests;
    for (int i = 0; i < count; ++i) {
        requests += "GET /api/status HTTP/1.1\r\nHost: localhost\r\n";
        requests += i + 1 == count ? "Connection: close\r\n\r\n" : "\r\n";
    }
    return requests;
}

int occurrences(const std::string& text, const std::string& what) {
    int found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++found;
    }
    return found;
}

// What the log tells of the refusals: those with lines of their own, by second and address,
// and those summed up.
struct RefusalsLogged {
    std::map<std::pair<std::string, std::string>, int> ownLines;
    int own = 0;
    int summarised = 0;
    std::map<std::string, int> linesBySecond;
    bool busiestNamed = false;
};

RefusalsLogged readLog(const std::string& log) {
    static const std::regex own(R"(^(\S+) (127\.0\.0\.[0-9]+):[0-9]+ "GET /api/status" 429 )");
    static const std::regex summary(
        R"(^\S+ summary "GET /api/status" 429 requests=([0-9]+) .* busiest=127\.0\.0\.[0-9]+ \()");
    RefusalsLogged logged;
    std::size_t start = 0;
    for (std::size_t end = log.find('\n'); end != std::string::npos;
         start = end + 1, end = log.find('\n', start)) {
        const std::string line = log.substr(start, end - start);
        ++logged.linesBySecond[line.substr(0, line.find(' '))];
        std::smatch match;
        if (std::regex_search(line, match, own)) {
            ++logged.ownLines[{match[1].str(), match[2].str()}];
            ++logged.own;
        } else if (std::regex_search(line, match, summary)) {
            logged.summarised += std::stoi(match[1].str());
            logged.busiestNamed = true;
        }
    }
    return logged;
}

TEST_F(LogBudgetTest, AFloodFromManyAddressesIsSummedUpWithinTheBudgetWhileEventsStillCome) {
    std::atomic<int> refused{0};
    std::atomic<int> started{0};
    std::vector<std::thread> flooders;
    for (int i = 0; i < kAddresses; ++i) {
        flooders.emplace_back([&, i] {
            RawTlsConnection connection(service_->port(), testCerts().caFile,
                                        "127.0.0." + std::to_string(i + 2));
            ++started;
            if (connection.write(pipelined(kRequestsEach))) {
                refused += occurrences(connection.readUntilClosed(60s), "HTTP/1.1 429 ");
            }
        });
    }
    // An event in the midst of the flood: a certificate reload.
    while (started < kAddresses / 2) {
        std::this_thread::sleep_for(1ms);
    }
    service_->signal(SIGHUP);
    for (std::thread& flooder : flooders) {
        flooder.join();
    }
    // One token at the start and one a second: nearly all of them were refused.
    ASSERT_GE(refused, kAddresses * kRequestsEach / 2);
    EXPECT_TRUE(service_->waitForLog("SIGHUP: reloaded the certificate")) << service_->log();

    // Summaries come once a second: wait until every refusal is accounted for.
    RefusalsLogged logged;
    for (int wait = 0; wait < 100; ++wait) {
        logged = readLog(service_->log());
        if (logged.own + logged.summarised >= refused) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(logged.own + logged.summarised, refused);
    EXPECT_GT(logged.summarised, 0);
    EXPECT_TRUE(logged.busiestNamed);
    for (const auto& [secondAndAddress, lines] : logged.ownLines) {
        EXPECT_LE(lines, AccessSummary::kLinesPerAddress)
            << secondAndAddress.second << " at " << secondAndAddress.first;
    }
    // Lines of their own are budgeted by the second they are stamped with; the summaries come
    // once a period, which the clock's seconds may split, so a second holds two at most.
    const std::int64_t bound = AccessSummary::kLinesPerPeriod +
                               2 * (static_cast<std::int64_t>(AccessSummary::kMaxTallies) + 1) +
                               10;  // own lines
    for (const auto& [second, lines] : logged.linesBySecond) {
        EXPECT_LE(lines, bound) << "lines at " << second;
    }
}

}  // namespace
}  // namespace karvel::service::server::testing
