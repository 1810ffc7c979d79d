// Floods and slow clients meet bounds that keep the service answering everyone else.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ServiceFixture.h"
#include "WriteLockHolder.h"

namespace karvel::service::server::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOtherAddress = "127.0.0.2";

// Connections that stall before a complete request: every other one never starts TLS, the
// rest stop within their header. Kept in the order they were opened.
class SlowConnections {
public:
    void open(unsigned short port, int count, const std::string& source = "127.0.0.1") {
        for (int i = 0; i < count; ++i) {
            Slot slot;
            if (i % 2 == 0) {
                slot.silent = std::make_unique<IdleTcpConnection>(port, source);
                // Each network thread accepts on a socket of its own, so connections made at
                // once may be taken in another order; a pause lets this one be taken before the
                // next, and "oldest" mean the same to the service as here.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } else {
                slot.halfSent =
                    std::make_unique<RawTlsConnection>(port, testCerts().caFile, source);
                slot.halfSent->write("GET /api/status HTTP/1.1\r\nHost: loc");
            }
            slots_.push_back(std::move(slot));
        }
    }
    // Which of them the service has closed, oldest first, looking at most `limit` at each.
    std::vector<bool> closedWithin(std::chrono::milliseconds limit) {
        std::vector<bool> closed;
        closed.reserve(slots_.size());
        for (Slot& slot : slots_) {
            closed.push_back(slot.closedWithin(limit));
        }
        return closed;
    }
    bool oldestClosedWithin(std::chrono::milliseconds limit) {
        return slots_.front().closedWithin(limit);
    }

private:
    struct Slot {
        std::unique_ptr<IdleTcpConnection> silent;
        std::unique_ptr<RawTlsConnection> halfSent;
        bool closedWithin(std::chrono::milliseconds limit) const {
            return silent ? silent->closedWithin(limit) : halfSent->closedWithin(limit);
        }
    };
    std::vector<Slot> slots_;
};

class LoadSheddingTest : public ServiceFixture {
protected:
    void SetUp() override {}
    // Long time-outs, so that only the bounds under test can close a slow connection.
    void startWith(std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--handshake-timeout", "60", "--header-timeout", "60",
                                              "--threads",           "2"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        start(arguments);
    }
    int statusFrom(const std::string& source) const {
        return service_->client(source).get("/api/status").status;
    }
};

TEST_F(LoadSheddingTest, OneAddressAtItsCapLeavesAnotherAddressServed) {
    startWith({"--max-connections", "64", "--max-connections-per-address", "8"});
    SlowConnections slow;
    slow.open(service_->port(), 8);
    IdleTcpConnection overCap(service_->port());
    EXPECT_TRUE(overCap.closedWithin(2s)) << "a ninth connection from one address was kept";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(statusFrom(kOtherAddress), 200);
    }
    const std::vector<bool> closed = slow.closedWithin(10ms);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), true), 0)
        << "connections within the cap were dropped";
}

TEST_F(LoadSheddingTest, AtTheGlobalBoundTheOldestUnfinishedConnectionMakesRoom) {
    startWith({"--max-connections", "12", "--max-connections-per-address", "12"});
    SlowConnections slow;
    slow.open(service_->port(), 12);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(statusFrom(kOtherAddress), 200);
    }
    ASSERT_TRUE(slow.oldestClosedWithin(2s)) << "the oldest slow connection was kept";
    // One shed for each request that found the bound reached (a later one may find the place the
    // one before left, or find it not yet freed), always the oldest left.
    // A shed connection closes on its own thread: some time is allowed for that.
    const std::vector<bool> closed = slow.closedWithin(200ms);
    const auto shed = std::count(closed.begin(), closed.end(), true);
    EXPECT_GE(shed, 1);
    EXPECT_LE(shed, 3);
    for (std::size_t i = 0; i < closed.size(); ++i) {
        EXPECT_EQ(closed[i], static_cast<long>(i) < shed) << "slow connection " << i;
    }
}

TEST_F(LoadSheddingTest, ACreateFloodFromOneAddressIsAnswered429) {
    startWith({"--create-rate", "1", "--create-burst", "3"});
    const std::string body = R"({"startingAs":1})";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(service_->client().post("/api/create", body).status, 200);
    }
    const HttpReply refused = service_->client().post("/api/create", body);
    EXPECT_EQ(refused.status, 429);
    EXPECT_TRUE(refused.json().contains("message")) << refused.body;
    EXPECT_GE(std::atoi(refused.retryAfter.c_str()), 1) << refused.retryAfter;
    // Only creating is limited, and only for that address.
    EXPECT_EQ(statusFrom("127.0.0.1"), 200);
    EXPECT_EQ(service_->client(kOtherAddress).post("/api/create", body).status, 200);
}

TEST_F(LoadSheddingTest, StatusAndPollsAnswerWhileWritesWaitForALockedDatabase) {
    startWith({"--workers", "2", "--queue", "2"});
    const Seat seat = create(1);
    WriteLockHolder lock(service_->databaseFile());
    ASSERT_TRUE(lock.locked());

    constexpr int kWriters = 8;
    std::atomic<int> writesDone{0};
    std::vector<std::future<HttpReply>> writes;
    writes.reserve(kWriters);
    for (int i = 0; i < kWriters; ++i) {
        writes.push_back(std::async(std::launch::async, [&] {
            HttpReply reply = service_->client().post("/api/create", R"({"startingAs":2})");
            ++writesDone;
            return reply;
        }));
    }
    // The writers' requests are in (some waiting on the lock, the rest refused) once a refusal
    // came back; the reads below then run while the others still wait.
    std::this_thread::sleep_for(300ms);
    int reads = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(service_->client().get("/api/status").status, 200);
        const HttpReply poll = get(seat.gameId);
        EXPECT_EQ(poll.status, 200) << poll.body;
        ++reads;
    }
    const int writesDoneDuringReads = writesDone.load();
    int busy = 0;
    for (auto& write : writes) {
        const HttpReply reply = write.get();
        EXPECT_TRUE(reply.json().contains("message")) << reply.status << ' ' << reply.body;
        if (reply.json().value("message", "") == "The service is busy; retry later") {
            ++busy;  // refused by the full queue
            EXPECT_EQ(reply.status, 503);
        } else {
            EXPECT_GE(reply.status, 500) << reply.body;  // the lock outlasted the busy wait
        }
        // Either way, a 503 says when to try again.
        EXPECT_EQ(reply.retryAfter, reply.status == 503 ? "1" : "") << reply.status;
    }
    EXPECT_EQ(reads, 5);
    // Two queued, and up to two taken by the workers meanwhile; the rest refused at once.
    EXPECT_GE(busy, kWriters - 4);
    EXPECT_LE(busy, kWriters - 2);
    EXPECT_LE(writesDoneDuringReads, busy) << "reads waited for writes held by the lock";
    EXPECT_TRUE(service_->waitForLog("cause=\"")) << service_->log();

    lock.release();
    EXPECT_EQ(service_->client().post("/api/create", R"({"startingAs":2})").status, 200);
}

}  // namespace
}  // namespace karvel::service::server::testing
