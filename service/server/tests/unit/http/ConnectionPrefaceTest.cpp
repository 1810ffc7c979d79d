/*
 * Unit tests for judgePreface, which looks at the first bytes of a connection. Depending on
 * whether the peer is a load balancer, it says whether to proceed, wait for more bytes or refuse.
 * It also reports how many header bytes it consumed and which client a PROXY header named.
 */
#include <gtest/gtest.h>

#include <string>

#include "ConnectionPreface.h"

namespace karvel::service::server {
namespace {

using Kind = PrefaceVerdict::Kind;

// The span points into the string's storage, so the string must outlive it.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The length is given because the signature holds a NUL byte, where a plain C-string constructor
// would stop.
const std::string kV2Signature("\r\n\r\n\0\r\nQUIT\n", 12);
// TCP over IPv4 from 192.0.2.7:5000, then the first byte of a TLS record.
const std::string kV2FromClient =
    kV2Signature + std::string("\x21\x11\x00\x0c", 4) +
    std::string("\xc0\x00\x02\x07\x0a\x00\x00\x01\x13\x88\x01\xbb", 12) + "\x16";
const std::string kV2Local = kV2Signature + std::string("\x20\x00\x00\x00", 4) + "\x16";
const std::string kTlsStart("\x16\x03\x01\x02\x00", 5);

TEST(ConnectionPrefaceTest, ABalancerMustSendAHeaderAndNobodyElseMay) {
    struct Case {
        std::string received;
        bool fromBalancer;
        Kind kind;
        std::size_t consumed;
        bool namesClient;
    };
    // Consumed counts cover only the header: 28 is 12 signature bytes, 4 more and a 12-byte
    // address block. 16 is the signature and 4 bytes, and 40 is the text line through its CRLF.
    // The bytes after each are left for TLS or HTTP.
    const Case cases[] = {
        {kV2FromClient, true, Kind::proceed, 28, true},
        {kV2Local, true, Kind::proceed, 16, false},
        {"PROXY TCP4 192.0.2.7 10.0.0.1 5000 443\r\nGET", true, Kind::proceed, 40, true},
        {kV2FromClient.substr(0, 20), true, Kind::needMore, 0, false},
        {"PROXY TCP4 192.0.2.7", true, Kind::needMore, 0, false},
        {kTlsStart, true, Kind::refuse, 0, false},
        {"GET / HTTP/1.1\r\n", true, Kind::refuse, 0, false},
        {std::string(512, 'P').replace(0, 6, "PROXY "), true, Kind::refuse, 0, false},
        {kTlsStart, false, Kind::proceed, 0, false},
        {"POST /api/create HTTP/1.1\r\n", false, Kind::proceed, 0, false},
        {"P", false, Kind::needMore, 0, false},
        {kV2FromClient, false, Kind::refuse, 0, false},
        {kV2Signature.substr(0, 3), false, Kind::refuse, 0, false},
        {"PROXY TCP4 192.0.2.7 10.0.0.1 5000 443\r\n", false, Kind::refuse, 0, false},
    };
    for (const Case& c : cases) {
        const PrefaceVerdict verdict = judgePreface(bytesOf(c.received), c.fromBalancer);
        const std::string label = c.received.substr(0, 20) + (c.fromBalancer ? " (balancer)" : "");
        EXPECT_EQ(verdict.kind, c.kind) << label;
        EXPECT_EQ(verdict.consumed, c.consumed) << label;
        EXPECT_EQ(verdict.client.has_value(), c.namesClient) << label;
        // A reason is given exactly when the verdict is a refusal.
        EXPECT_EQ(verdict.kind == Kind::refuse, !verdict.reason.empty()) << label;
    }
    const PrefaceVerdict named = judgePreface(bytesOf(kV2FromClient), true);
    ASSERT_TRUE(named.client);
    EXPECT_EQ(named.client->address.text(), "192.0.2.7");
    EXPECT_EQ(named.client->port, 5000);
}

}  // namespace
}  // namespace karvel::service::server
