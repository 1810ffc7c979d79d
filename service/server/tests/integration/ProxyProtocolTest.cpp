// An instance behind HAProxy with send-proxy-v2: it limits each client by the address the PROXY
// header names, and refuses headers from anyone but the balancer.
#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

#include "Balancer.h"
#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

using namespace std::chrono_literals;

// A version 2 header for TCP over IPv4 from 127.0.0.9:5000 to 127.0.0.1:443.
std::string proxyV2Header() {
    const std::string signature("\r\n\r\n\0\r\nQUIT\n", 12);
    const std::string addresses("\x7f\x00\x00\x09\x7f\x00\x00\x01\x13\x88\x01\xbb", 12);
    return signature + std::string("\x21\x11\x00\x0c", 4) + addresses;
}

// A version 2 header for TCP over IPv6 from `source` port 5000 to ::1 port 443.
std::string proxyV2Ipv6Header(const std::string& source) {
    const std::string signature("\r\n\r\n\0\r\nQUIT\n", 12);
    std::string addresses(36, '\0');
    inet_pton(AF_INET6, source.c_str(), addresses.data());
    inet_pton(AF_INET6, "::1", addresses.data() + 16);
    addresses.replace(32, 4, "\x13\x88\x01\xbb", 4);
    return signature + std::string("\x21\x21\x00\x24", 4) + addresses;
}

class ProxyProtocolTest : public ServiceFixture {
protected:
    void SetUp() override {
        start({"--threads", "2", "--proxy-from", "127.0.0.1/32", "--create-rate", "1",
               "--create-burst", "3"});
        balancer_ =
            std::make_unique<Balancer>(dir_.path(), std::vector<unsigned short>{service_->port()});
    }
    int createVia(const std::string& source) const {
        return balancer_->client(source).post("/api/create", R"({"startingAs":1})").status;
    }

    std::unique_ptr<Balancer> balancer_;
};

TEST_F(ProxyProtocolTest, EachClientBehindTheBalancerHasItsOwnCreateLimit) {
    HttpReply refused;
    for (int i = 0; i < 10 && refused.status != 429; ++i) {
        refused = balancer_->client("127.0.0.2").post("/api/create", R"({"startingAs":1})");
        ASSERT_TRUE(refused.status == 200 || refused.status == 429) << refused.body;
    }
    ASSERT_EQ(refused.status, 429);
    EXPECT_FALSE(refused.json().value("message", "").empty());
    EXPECT_FALSE(refused.retryAfter.empty());
    EXPECT_EQ(createVia("127.0.0.3"), 200);
    EXPECT_EQ(createVia("127.0.0.2"), 429);
    // The access log names the clients, not the balancer.
    EXPECT_TRUE(service_->waitForLog(" 127.0.0.3:")) << service_->log();
}

// Clients behind the balancer over IPv6 are counted by their /64, the block one subscriber
// holds: two addresses of one block share its limit, an address of the next block has its own.
TEST_F(ProxyProtocolTest, ProxiedIpv6ClientsOfOneBlockShareOneCreateLimit) {
    const auto createAs = [this](const std::string& address) {
        const HttpsClient client(service_->port(), testCerts().caFile, "127.0.0.1",
                                 proxyV2Ipv6Header(address));
        return client.post("/api/create", R"({"startingAs":1})").status;
    };
    // The burst of three, one a minute after it: the test ends long before the next.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(createAs("2001:db8:1:2::a"), 200) << i;
    }
    EXPECT_EQ(createAs("2001:db8:1:2:ffff:ffff:ffff:b"), 429);
    EXPECT_EQ(createAs("2001:db8:1:3::a"), 200);
    EXPECT_EQ(createAs("2001:db8:1:2::a"), 429);
}

TEST_F(ProxyProtocolTest, AConnectionWithoutTheHeaderItsSourceCallsForIsClosedAndLogged) {
    struct Case {
        const char* source;
        std::string bytes;
        const char* logged;
    };
    std::string version3 = proxyV2Header();
    version3[12] = '\x31';
    const Case cases[] = {
        {"127.0.0.2", proxyV2Header(), "not in --proxy-from"},
        {"127.0.0.2", "PROXY TCP4 127.0.0.9 127.0.0.1 5000 443\r\n", "not in --proxy-from"},
        {"127.0.0.1", version3, "PROXY header: version 3"},
        {"127.0.0.1", std::string("\x16\x03\x01\x00\x05hello", 10), "no PROXY header"},
        {"127.0.0.1", "PROXY TCP4 127.0.0.9\r\n", "PROXY header: text line"},
    };
    for (const Case& c : cases) {
        IdleTcpConnection connection(service_->port(), c.source);
        ASSERT_TRUE(connection.write(c.bytes));
        EXPECT_TRUE(connection.closedWithin(5s)) << c.logged;
        EXPECT_TRUE(service_->waitForLog(c.logged)) << service_->log();
    }
    EXPECT_EQ(balancer_->client("127.0.0.2").get("/api/status").status, 200);
}

}  // namespace
}  // namespace karvel::service::server::testing
