#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ConnectionRegistry.h"

namespace karvel::service::server {
namespace {

using namespace std::chrono_literals;

class FakeConnection : public TrackedConnection {
public:
    explicit FakeConnection(const std::string& address) : TrackedConnection(address, address) {}
    void stopIfIdle() override { ++stops; }
    bool moveTo(ConnectionStage next) { return enter(next); }
    int stops = 0;
};

// Admits a connection from `address` in `stage`, listed as a session would list itself.
std::shared_ptr<FakeConnection> connect(ConnectionRegistry& registry, const std::string& address,
                                        ConnectionStage stage) {
    EXPECT_TRUE(registry.admit(address)) << address;
    auto connection = std::make_shared<FakeConnection>(address);
    EXPECT_TRUE(connection->moveTo(stage));
    registry.enroll(connection);
    std::this_thread::sleep_for(1ms);  // the next one has waited for less time
    return connection;
}

TEST(ConnectionRegistryTest, EachAddressHasItsOwnBound) {
    ConnectionRegistry registry(100, 2);
    EXPECT_TRUE(registry.admit("a"));
    EXPECT_TRUE(registry.admit("a"));
    EXPECT_FALSE(registry.admit("a"));
    EXPECT_TRUE(registry.admit("b"));
    EXPECT_EQ(registry.count(), 3U);
    registry.leave(nullptr, "a");
    EXPECT_TRUE(registry.admit("a"));
}

// A balancer's connections count only globally until their PROXY header names the client.
TEST(ConnectionRegistryTest, ABalancersConnectionCountsUnderTheClientItClaims) {
    ConnectionRegistry registry(100, 1);
    EXPECT_TRUE(registry.admit(""));
    EXPECT_TRUE(registry.admit(""));
    EXPECT_TRUE(registry.claimAddress("a"));
    EXPECT_FALSE(registry.claimAddress("a"));
    EXPECT_FALSE(registry.admit("a"));
    EXPECT_TRUE(registry.claimAddress("b"));
    EXPECT_EQ(registry.count(), 2U);
    registry.leave(nullptr, "a");
    registry.leave(nullptr, "b");
    EXPECT_EQ(registry.count(), 0U);
    EXPECT_TRUE(registry.admit("a"));
    EXPECT_TRUE(registry.admit("b"));
}

TEST(ConnectionRegistryTest, AtTheBoundTheLongestWaitingIdleConnectionMakesRoom) {
    ConnectionRegistry registry(3, 10);
    const auto busy = connect(registry, "a", ConnectionStage::busy);  // the oldest, but answering
    const auto older = connect(registry, "b", ConnectionStage::waiting);
    const auto younger = connect(registry, "c", ConnectionStage::handshake);

    EXPECT_TRUE(registry.admit("d"));
    EXPECT_EQ(older->stage(), ConnectionStage::shed);
    EXPECT_EQ(older->stops, 1);
    EXPECT_FALSE(older->moveTo(ConnectionStage::busy));  // a request read meanwhile is dropped
    EXPECT_EQ(busy->stage(), ConnectionStage::busy);
    EXPECT_EQ(younger->stage(), ConnectionStage::handshake);
    EXPECT_EQ(younger->stops, 0);
    // The shed connection keeps its place until it has closed.
    EXPECT_EQ(registry.count(), 4U);
    registry.leave(older.get(), "b");
    EXPECT_EQ(registry.count(), 3U);
    EXPECT_EQ(registry.open().size(), 2U);
}

TEST(ConnectionRegistryTest, WhenEveryConnectionIsAnsweringTheNewOneIsRefusedAndLeavesNoTrace) {
    ConnectionRegistry registry(1, 1);
    const auto busy = connect(registry, "a", ConnectionStage::busy);
    EXPECT_FALSE(registry.admit("x"));
    EXPECT_EQ(registry.count(), 1U);
    EXPECT_EQ(busy->stops, 0);
    registry.leave(busy.get(), "a");
    EXPECT_TRUE(registry.admit("x"));  // its address was not left counted
}

}  // namespace
}  // namespace karvel::service::server
