// IPv6 clients named by a balancer's PROXY headers (version 2): each /64 has its own limits,
// and the /64s of one /48 together a few times those, however many of them a client steps
// through.
#include <array>
#include <cstdint>
#include <string>

#include "ServiceFixture.h"

namespace karvel::service::server::testing {
namespace {

constexpr int kBurst = 2;
constexpr int kSiteFactor = 3;

class Ipv6TiersTest : public ServiceFixture {
protected:
    void SetUp() override {
        // A game a minute: hardly a token comes back while the test runs.
        start({"--threads", "2", "--proxy-from", "127.0.0.1/32", "--create-rate", "1",
               "--create-burst", std::to_string(kBurst), "--ipv6-site-factor",
               std::to_string(kSiteFactor)});
    }

    // Games created for the client the header names until one is refused (at most ten).
    int answeredFrom(const std::array<std::uint8_t, 16>& client) const {
        const std::string signature("\r\n\r\n\0\r\nQUIT\n", 12);
        std::string header = signature + std::string("\x21\x21\x00\x24", 4);
        header.append(client.begin(), client.end());
        header += std::string(15, '\0') + '\x01';      // to ::1
        header += std::string("\x13\x88\x01\xbb", 4);  // ports 5000 and 443
        KeptAliveClient balancer(service_->port(), testCerts().caFile, "127.0.0.1", header);
        int answered = 0;
        while (answered < 10 && balancer.post("/api/create", R"({"startingAs":1})").status == 200) {
            ++answered;
        }
        return answered;
    }
};

std::array<std::uint8_t, 16> address(std::uint8_t site, std::uint8_t block, std::uint8_t host) {
    // 2001:db8:SITE:BLOCK::HOST
    return {0x20, 0x01, 0x0d, 0xb8, 0, site, 0, block, 0, 0, 0, 0, 0, 0, 0, host};
}

TEST_F(Ipv6TiersTest, ASlash48SharesAFewTimesTheLimitsOfOneSlash64) {
    // Hosts of one /64 share its bucket.
    EXPECT_EQ(answeredFrom(address(1, 0, 1)), kBurst);
    EXPECT_EQ(answeredFrom(address(1, 0, 2)), 0);
    // Stepping through the /64s of the /48 gains the site's allowance and no more.
    int fromSite = kBurst;
    for (std::uint8_t block = 1; block < 8; ++block) {
        fromSite += answeredFrom(address(1, block, 1));
    }
    EXPECT_EQ(fromSite, kBurst * kSiteFactor);
    // Another /48 has its own.
    EXPECT_EQ(answeredFrom(address(2, 0, 1)), kBurst);
}

}  // namespace
}  // namespace karvel::service::server::testing
